#!/usr/bin/env bash
# The preview edition's benchmark modes run as the program is started, under
# a virtual display with a private home, on the campaign CD with MONDE01's
# native folder and proof tables the engine recorded over 200 frames (401
# phases, 200 pictures, then a digest no frame draws): a benchmark argument
# it refuses ends the program with 2 before any window, leaving only the
# benchmark's short report; the horizon run stays proved to the end of the
# tables, stops with the bridge's proof text, leaves its picture, and, its
# report saying it failed, ends the program with 1, as a save-and-load
# check over a saved game without its view companion does.
# The full runs (60 s benchmarks, the 18,401-phase horizon) are in
# docs/measuring-self-checks.md.
#
# usage: native_modes.sh OSTVAR_PREVIEW OVTOOL
set -euo pipefail
source "$(dirname "$0")/../support/failed_report.sh"
preview=${1:?usage: native_modes.sh OSTVAR_PREVIEW OVTOOL}
ovtool=${2:?usage: native_modes.sh OSTVAR_PREVIEW OVTOOL}
work=$(mktemp -d)
trap '[[ -n "${KEEP_WORK:-}" ]] || rm -rf "$work"' EXIT

"$ovtool" mkcd "$work/cd" --campaign --native MONDE01.ETA --proof-frames 200 --proof-end-stop \
  --import "$work/resources/player" >/dev/null
"$ovtool" import "$work/cd" "$work/data" "$work/resources/player" >/dev/null
# The research session's page and interpreter come with the program.
shipped=$(dirname "$(dirname "$(readlink -f "$preview")")")/share/ostvar
for part in "$shipped"/*; do
  [[ "$(basename "$part")" == player ]] || ln -s "$part" "$work/resources/$(basename "$part")"
done

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
# The self-check modes keep their saves in the temporary folder: this
# run's, removed with it.
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export OSTVAR_RESOURCES="$work/resources" LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
run() { timeout 180 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$preview" --data-dir "$work/data" "$@"; }

# A refused setting ends the program with 2 before any window, naming it,
# and writes the short report the benchmark promises its caller.
status=0
run --native-benchmark "$work/B.json" --benchmark-seconds 59 2>"$work/B.err" || status=$?
expected='ostvar-preview: --benchmark-seconds "59": a medição dura de 60 a 180 segundos'
((status == 2)) || { echo "a refused benchmark setting ended with $status, not 2" >&2; exit 1; }
grep -qxF -- "$expected" "$work/B.err" || { echo "B.err: $(cat "$work/B.err")" >&2; exit 1; }
short='{"passed":false,"error":"InvalidNativeBenchmarkArguments: --benchmark-seconds \"59\": a medição dura de 60 a 180 segundos"}'
[[ "$(cat "$work/B.json")" == "$short" ]] || { echo "B.json: $(cat "$work/B.json" 2>&1)" >&2; exit 1; }

# A check that fails ends the program with 1: a saved game without its
# view companion loads nothing, and the report says why.
printf 'not a saved game' >"$work/cut.ovs"
status=0
run --save-load-smoke "$work/cut.ovs" "$work/L.json" || status=$?
((status == 1)) || { echo "a failed save-load check ended with $status, not 1" >&2; exit 1; }
expect_failed_report "$work/L.json" "Presentation companion missing"

# The horizon run's tables end before the phases it asks for: its report
# says it failed, and so does the program's status.
status=0
run --native-horizon "$work/H.json" || status=$?
((status == 1)) || { echo "a horizon run whose report failed ended with $status, not 1" >&2; exit 1; }
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
report = json.load(open(f"{work}/H.json", encoding="utf-8"))
stop = report.get("live_stop") or {}
problems = []
if report.get("verified_phases") != 401: problems.append(f"verified_phases {report.get('verified_phases')}")
if report.get("verified_surfaces") != 200: problems.append(f"verified_surfaces {report.get('verified_surfaces')}")
if "SurfaceProofMismatch no quadro 201" not in stop.get("detail", ""): problems.append(f"live_stop {stop}")
if report.get("passed") is not False: problems.append("passed should be false below 18,401 phases")
if "error" in report.get("metal_readback", {"error": "none"}): problems.append(f"metal_readback {report.get('metal_readback')}")
if report.get("native_window_visible") is not True: problems.append("window not visible")
if problems:
    sys.exit("H.json: " + "; ".join(problems))
PY
[[ "$(head -c 8 "$work/H.metal.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] ||
  { echo "H.metal.png is no PNG" >&2; exit 1; }
echo "native modes: passed"
