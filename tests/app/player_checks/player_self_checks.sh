#!/usr/bin/env bash
# The player edition's self-check modes run as a player starts the program,
# under a virtual display with a private home, on the campaign CD the
# self-checks play (made by ovtool, imported like a player's CD); each
# report is read back and must pass, its capture must be a PNG.
#
# usage: player_self_checks.sh OSTVAR OVTOOL
set -euo pipefail
ostvar=${1:?usage: player_self_checks.sh OSTVAR OVTOOL}
ovtool=${2:?usage: player_self_checks.sh OSTVAR OVTOOL}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$ovtool" mkcd "$work/cd" --campaign --import "$work/resources/player" >/dev/null
"$ovtool" import "$work/cd" "$work/data" "$work/resources/player" >/dev/null

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export OSTVAR_RESOURCES="$work/resources" LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

# A report: "passed" true, the checks all true and as many as the mode has.
check_report() {
  python3 - "$1" "$2" <<'PY'
import json, sys
path, count = sys.argv[1], int(sys.argv[2])
report = json.load(open(path, encoding="utf-8"))
checks = report.get("checks", {})
failed = [name for name, value in checks.items() if value is not True]
if report.get("passed") is not True or len(checks) != count or failed:
    sys.exit(f"{path}: passed {report.get('passed')}, {len(checks)} checks of {count}, failed {failed}, "
             f"error {report.get('error')!r}")
if report.get("edition") != "player":
    sys.exit(f"{path}: edition {report.get('edition')!r}")
PY
}
is_png() { [[ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]]; }

timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24" "$ostvar" --player-smoke "$work/player.json" --data-dir "$work/data"
check_report "$work/player.json" 20
is_png "$work/player.png" || { echo "player.png is no PNG" >&2; exit 1; }

# A report whose folder does not exist: the mode's line, and the program still quits.
timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24" "$ostvar" --player-smoke "$work/missing/player.json" \
  --data-dir "$work/data" 2>"$work/stderr.txt"
grep -q '^Player smoke report: ' "$work/stderr.txt" || { cat "$work/stderr.txt" >&2; exit 1; }
[[ ! -e "$work/missing" ]]
echo "player self-checks: passed"
