#!/usr/bin/env bash
# The legacy game booted by the C host through the engine's interface: the
# front end's synthetic CD is written, the host boots its main menu from the
# legacy files, walks the front end into the first mission, pauses it, wins
# it and continues into the next stage at a difficulty, and every screen it
# showed is a real 800 x 600 picture.
#
# usage: shell_walk.sh OVTOOL SHELL_WALK DIFFICULTY [KEEP_DIR]
set -euo pipefail
usage="usage: shell_walk.sh OVTOOL SHELL_WALK DIFFICULTY [KEEP_DIR]"
ovtool=${1:?$usage}
client=${2:?$usage}
difficulty=${3:?$usage}
work=${4:-$(mktemp -d)}
[[ -n "${4:-}" ]] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$ovtool" mkcd "$work/cd" --front-end >/dev/null
"$client" "$work/cd" "$work/out" "$difficulty"
for picture in main-menu options-main campaign-menu briefing pause-menu options-pause; do
  file="$work/out/$picture.ppm"
  [[ -f "$file" && "$(head -c 15 "$file" | tr '\n' ' ')" == "P6 800 600 255 " &&
    $(stat -c %s "$file") -eq $((15 + 3 * 800 * 600)) ]] || {
    echo "shell_walk: $file is not an 800 x 600 picture" >&2
    exit 1
  }
done
echo "shell_walk: the game booted, played, paused and continued at difficulty $difficulty in the C host"
