#!/usr/bin/env bash
# The legacy front end run by the C host through the engine's interface: the
# synthetic CD is written, its game at the legacy main menu is saved, and the
# C host opens a front-end session over it, walks the menus as far as the
# engine's front end goes and drives the options screen.
#
# usage: shell_walk.sh OVTOOL MENU_WORLD SHELL_WALK [KEEP_DIR]
set -euo pipefail
ovtool=${1:?usage: shell_walk.sh OVTOOL MENU_WORLD SHELL_WALK [KEEP_DIR]}
menu_world=${2:?usage: shell_walk.sh OVTOOL MENU_WORLD SHELL_WALK [KEEP_DIR]}
client=${3:?usage: shell_walk.sh OVTOOL MENU_WORLD SHELL_WALK [KEEP_DIR]}
if [[ -n "${4:-}" ]]; then
  work=$4
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/out"
"$ovtool" mkcd "$work/cd" >/dev/null
"$menu_world" "$work/menu.ovs"
"$client" "$work/cd" "$work/menu.ovs" "$work/out"
[[ -s "$work/out/shell.ppm" ]] || {
  echo "shell_walk: no picture written" >&2
  exit 1
}
