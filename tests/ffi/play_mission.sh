#!/usr/bin/env bash
# A campaign played by the C host through the engine's interface: the
# synthetic CD is written, the host starts its first mission from the legacy
# files, wins it and continues into the next mission at a difficulty, and
# the pictures it drew on the way are real 800 x 600 pictures.
#
# usage: play_mission.sh OVTOOL PLAY_MISSION DIFFICULTY [KEEP_DIR]
set -euo pipefail
usage="usage: play_mission.sh OVTOOL PLAY_MISSION DIFFICULTY [KEEP_DIR]"
ovtool=${1:?$usage}
client=${2:?$usage}
difficulty=${3:?$usage}
work=${4:-$(mktemp -d)}
[[ -n "${4:-}" ]] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$ovtool" mkcd "$work/cd" >/dev/null
"$client" "$work/cd" "$work/out" "$difficulty"
for picture in background title; do
  file="$work/out/$picture.ppm"
  [[ "$(head -c 15 "$file" | tr '\n' ' ')" == "P6 800 600 255 " && $(stat -c %s "$file") -eq $((15 + 3 * 800 * 600)) ]] || {
    echo "play_mission: $file is not an 800 x 600 picture" >&2
    exit 1
  }
done
if cmp -s "$work/out/next-load.bin" "$work/out/next-played.bin"; then
  echo "play_mission: the next mission did not change in play" >&2
  exit 1
fi
echo "play_mission: a won mission continued at difficulty $difficulty and played on in the C host"
