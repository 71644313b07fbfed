#!/usr/bin/env bash
# A campaign played by the C host through the engine's interface: the
# synthetic CD is written, the host starts its first mission from the legacy
# files, wins it and continues into the next mission at a difficulty, and
# the pictures it drew on the way are real 800 x 600 pictures.
#
# usage: play_mission.sh OVTOOL PLAY_MISSION DIFFICULTY [KEEP_DIR]
set -euo pipefail
# shellcheck source=c_host.sh
source "$(dirname "$0")/c_host.sh"
c_host_run play_mission "" "$@"
c_host_pictures play_mission background title
if cmp -s "$work/out/next-load.bin" "$work/out/next-played.bin"; then
  echo "play_mission: the next mission did not change in play" >&2
  exit 1
fi
echo "play_mission: a won mission continued at difficulty $difficulty and played on in the C host"
