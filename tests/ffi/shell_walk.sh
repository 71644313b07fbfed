#!/usr/bin/env bash
# The legacy game booted by the C host through the engine's interface: the
# front end's synthetic CD is written, the host boots its main menu from the
# legacy files, walks the front end into the first mission, pauses it, wins
# it and continues into the next stage at a difficulty, and every screen it
# showed is a real 800 x 600 picture.
#
# usage: shell_walk.sh OVTOOL SHELL_WALK DIFFICULTY [KEEP_DIR]
set -euo pipefail
# shellcheck source=c_host.sh
source "$(dirname "$0")/c_host.sh"
c_host_run shell_walk "--front-end" "$@"
c_host_pictures shell_walk main-menu options-main campaign-menu briefing pause-menu options-pause
echo "shell_walk: the game booted, played, paused and continued at difficulty $difficulty in the C host"
