#!/usr/bin/env bash
# The player edition's self-check modes run as a player starts the program,
# under a virtual display with a private home, on the campaign CD the
# self-checks play (made by ovtool, imported like a player's CD); each
# report is read back and must pass, its capture must be a PNG; a check
# that fails (the saved-games check over a folder that already holds games)
# and an import refused while it was to quit mid-copy end with 1.
#
# usage: player_self_checks.sh OSTVAR OVTOOL
set -euo pipefail
source "$(dirname "$0")/../support/failed_report.sh"
ostvar=${1:?usage: player_self_checks.sh OSTVAR OVTOOL}
ovtool=${2:?usage: player_self_checks.sh OSTVAR OVTOOL}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$ovtool" mkcd "$work/cd" --campaign --import "$work/resources/player" >/dev/null
"$ovtool" import "$work/cd" "$work/data" "$work/resources/player" >/dev/null

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
# The self-check modes keep their saves in the temporary folder: this
# run's, removed with it.
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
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

timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ostvar" --player-smoke "$work/player.json" --data-dir "$work/data"
check_report "$work/player.json" 20
is_png "$work/player.png" || { echo "player.png is no PNG" >&2; exit 1; }

# A report whose folder does not exist: the mode's line, and the program
# still quits, with a failure.
status=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ostvar" --player-smoke "$work/missing/player.json" \
  --data-dir "$work/data" 2>"$work/stderr.txt" || status=$?
((status == 1)) || { echo "an unwritten report ended with status $status, not 1" >&2; exit 1; }
grep -q '^Player smoke report: ' "$work/stderr.txt" || { cat "$work/stderr.txt" >&2; exit 1; }
[[ ! -e "$work/missing" ]]
# A capture that cannot be written (a folder at its name): the report says
# why in "error", fails, and the program ends with a failure.
mkdir -p "$work/shot/player.png"
status=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ostvar" --player-smoke "$work/shot/player.json" \
  --data-dir "$work/data" || status=$?
((status == 1)) || { echo "an unwritten capture ended with status $status, not 1" >&2; exit 1; }
expect_failed_report "$work/shot/player.json" "a folder stands at this name"
# First use on an empty data folder: the CD as a raw image of the legacy
# size with its music and its cue sheet, and a file that is no CD.
xorriso -as mkisofs -quiet -l -relaxed-filenames -V OSTVAR -o "$work/OSTVAR.ISO" "$work/cd" 2>/dev/null
"$ovtool" mkcd --raw "$work/OSTVAR.ISO" "$work/OSTVAR_BR_.BIN" >/dev/null
rm -f "$work/OSTVAR.ISO"
printf 'Notas de uma partida, não um CD.\n' >"$work/notas.txt"
# Quitting in the middle of a copy leaves its staging folder (and no
# "Dados"); the first-use check's launch removes it and counts it.
timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ostvar" --data-dir "$work/first" \
  --import-from "$work/OSTVAR_BR_.BIN" --first-use-quit-at 0.5
[[ ! -e "$work/first/Dados" ]] || { echo "quitting mid-copy left a complete Dados" >&2; exit 1; }
compgen -G "$work/first/Dados.importando-*" >/dev/null || { echo "quitting mid-copy left no staging folder" >&2; exit 1; }
timeout 300 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ostvar" --first-use-smoke "$work/first.json" \
  --data-dir "$work/first" --first-use-image "$work/OSTVAR_BR_.BIN" --first-use-cue "$work/OSTVAR_BR_.cue" \
  --first-use-wrong "$work/notas.txt"
check_report "$work/first.json" 14
is_png "$work/first.png" || { echo "first.png is no PNG" >&2; exit 1; }
python3 - "$work/first.json" <<'PY'
import json, sys
info = json.load(open(sys.argv[1], encoding="utf-8"))["info"]
if info.get("interruptedImportsRemoved") != 1:
    sys.exit(f"interruptedImportsRemoved {info.get('interruptedImportsRemoved')!r}, not 1")
PY
# A diagnostic run: its stage-start autosave went to a folder of its own.
[[ ! -e "$work/first/Partidas" ]] || { echo "the first-use check saved into the player's saves" >&2; exit 1; }
# The saved-games window, on an empty save folder, for an account whose data
# home does not exist yet: the Trash is made there, its folders private to
# the user, and what the run moved there it removed again.
fresh="$work/fresh/.local/share"
XDG_DATA_HOME="$fresh" timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ostvar" \
  --save-manager-smoke "$work/saves.json" --data-dir "$work/data" --save-directory "$work/saves"
check_report "$work/saves.json" 23
is_png "$work/saves.png" || { echo "saves.png is no PNG" >&2; exit 1; }
for folder in "$fresh" "$fresh/Trash/files" "$fresh/Trash/info"; do
  [[ "$(stat -c %a "$folder")" == 700 ]] || { echo "$folder: mode $(stat -c %a "$folder"), not 700" >&2; exit 1; }
done
if compgen -G "$fresh/Trash/files/*" >/dev/null || compgen -G "$fresh/Trash/info/*" >/dev/null; then
  echo "the saved-games check left items in the Trash" >&2
  exit 1
fi
# A check that fails ends the program with 1, its report saying why: the
# saved-games check over a folder that already holds saved games.
status=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ostvar" --save-manager-smoke "$work/again.json" \
  --data-dir "$work/data" --save-directory "$work/saves" || status=$?
((status == 1)) || { echo "a failed saved-games check ended with status $status, not 1" >&2; exit 1; }
expect_failed_report "$work/again.json" "already has saves"
# An import that is to quit mid-copy but is refused ends the program with
# 1, the refusal on the standard error, rather than waiting at its alert.
status=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ostvar" --data-dir "$work/refused" \
  --import-from "$work/notas.txt" --first-use-quit-at 0.5 2>"$work/refused.err" || status=$?
((status == 1)) || { echo "a refused import to quit mid-copy ended with status $status, not 1" >&2; exit 1; }
grep -q '^ostvar: .*notas.txt' "$work/refused.err" || { cat "$work/refused.err" >&2; exit 1; }
[[ ! -e "$work/refused/Dados" ]] || { echo "a refused import left a Dados" >&2; exit 1; }
echo "player self-checks: passed"
