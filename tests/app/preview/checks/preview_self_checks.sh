#!/usr/bin/env bash
# The preview edition's research session run as a person starts the program,
# under a virtual display with a private home, on the synthetic CD imported
# like a player's CD: the page self-check ("--smoke-test" with
# "--screenshot") must pass and leave its three captures; a small test-B
# plan must open the game window, click and press a key in it, export the
# recorded input and write its result.
#
# usage: preview_self_checks.sh OSTVAR_PREVIEW OVTOOL RESOURCES
#   RESOURCES: the built resources holding preview/ and Python/
set -euo pipefail
preview=${1:?usage: preview_self_checks.sh OSTVAR_PREVIEW OVTOOL RESOURCES}
ovtool=${2:?usage: preview_self_checks.sh OSTVAR_PREVIEW OVTOOL RESOURCES}
built=${3:?usage: preview_self_checks.sh OSTVAR_PREVIEW OVTOOL RESOURCES}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$ovtool" mkcd "$work/cd" --import "$work/resources/player" >/dev/null
"$ovtool" import "$work/cd" "$work/data" "$work/resources/player" >/dev/null
ln -s "$built/preview" "$work/resources/preview"
ln -s "$built/Python" "$work/resources/Python"

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
# The self-check modes keep their saves in the temporary folder: this
# run's, removed with it.
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The web view's processes refuse to start sandboxed as root: off in tests only.
export OSTVAR_RESOURCES="$work/resources" LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
run() { timeout 120 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$preview" --data-dir "$work/data" "$@"; }
is_png() { [[ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]]; }

run --smoke-test "$work/p.json" --screenshot "$work/p.png"
python3 - "$work/p.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
checks = report.get("checks", {})
failed = [name for name, value in checks.items() if value is not True]
readiness = report.get("readiness", {})
if report.get("passed") is not True or failed or not checks:
    sys.exit(f"{sys.argv[1]}: passed {report.get('passed')}, failed {failed}, error {report.get('error')!r}, "
             f"failures {report.get('failures')}")
if readiness.get("phase") != "checks" or len(readiness) != 10 or report["readySignal"].get("protocol") != 1:
    sys.exit(f"{sys.argv[1]}: readiness {readiness}, ready signal {report.get('readySignal')}")
PY
for shot in p.before.png p.after.png p.png; do
  is_png "$work/$shot" || { echo "$shot is no PNG" >&2; exit 1; }
done

cat >"$work/plan.json" <<'PLAN'
{"steps": [{"open": true}, {"live": "live-play"}, {"gesture": {"x": 400, "y": 300}},
           {"gesture": {"keyCode": 53, "down": true}}, {"gesture": {"keyCode": 53, "down": false}},
           {"barrier": true}, {"live": "live-pause"}, {"engine": {"action": "state"}}, {"export": true}]}
PLAN
run --test-b-session "$work/t.json" --test-b-plan "$work/plan.json"
python3 - "$work/t.json" "$work/t.input.json" <<'PY'
import json, sys
result = json.load(open(sys.argv[1], encoding="utf-8"))
failed = [step for step in result.get("steps", []) if step.get("ok") is not True]
if result.get("passed") is not True or len(result.get("steps", [])) != 9 or failed:
    sys.exit(f"{sys.argv[1]}: passed {result.get('passed')}, failed steps {failed}")
exported = json.load(open(sys.argv[2], encoding="utf-8"))
if not isinstance(exported, dict) or exported.get("stage") != "MONDE01.ETA":
    sys.exit(f"{sys.argv[2]}: {exported}")
PY
echo "preview self-checks: passed"
