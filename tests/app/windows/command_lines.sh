#!/usr/bin/env bash
# The command lines of ostvar and ostvar-preview as a user types them, each
# run under a bound in two places where no window can open (Qt's offscreen
# platform, without OpenGL; and no display at all), so a refusal must come
# before anything starts: --help and --version print and end with 0; a
# refused option ends with 2, naming the option on the standard error, and
# writes nothing (no report, no capture beside it; a refused benchmark
# setting only the benchmark's short report), never a control byte or a
# value thousands of characters long; without OpenGL or a
# display the program says so in the player's words and ends with 1, never
# on a signal. ostvar-preview is left out where it is not built.
#
# usage: command_lines.sh OSTVAR OVTOOL [OSTVAR_PREVIEW]
set -euo pipefail
ostvar=${1:?usage: command_lines.sh OSTVAR OVTOOL [OSTVAR_PREVIEW]}
ovtool=${2:?usage: command_lines.sh OSTVAR OVTOOL [OSTVAR_PREVIEW]}
preview=${3:-}
work=$(mktemp -d)
trap '[[ -n "${KEEP_WORK:-}" ]] || rm -rf "$work"' EXIT
cd "$work"

"$ovtool" mkcd cd --import resources/player >/dev/null
"$ovtool" import cd data resources/player >/dev/null
if [[ -n $preview ]]; then
  # The research session's page and interpreter come with the program.
  shipped=$(dirname "$(dirname "$(readlink -f "$preview")")")/share/ostvar
  for part in "$shipped"/*; do
    [[ "$(basename "$part")" == player ]] || ln -s "$part" "resources/$(basename "$part")"
  done
fi
# What the paths of the refused lines name.
mkdir folder empty
echo x >file.txt
mkfifo pipe
ln -s file.txt link.json
ln -s loop.json loop.json
ln -s nowhere dangling
printf '{ no json' >bad-plan.json
printf '{"steps": []}' >plan.json

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export OSTVAR_RESOURCES="$work/resources" QTWEBENGINE_DISABLE_SANDBOX=1
unset WAYLAND_DISPLAY

failures=0
fail() {
  echo "command_lines: $*" >&2
  failures=$((failures + 1))
}

# ends STATUS TEXT PROGRAM ARGS...: in both places, the program ends with
# STATUS under a bound; with 0 TEXT is in what it prints, otherwise in the
# line its standard error begins with the program's name.
ends() {
  local status=$1 text=$2 program=$3
  shift 3
  local name place rc
  name=$(basename "$program")
  for place in offscreen nodisplay; do
    rc=0
    if [[ $place == offscreen ]]; then
      env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 30 "$program" "$@" >out 2>err || rc=$?
    else
      env -u QT_QPA_PLATFORM -u DISPLAY timeout 30 "$program" "$@" >out 2>err || rc=$?
    fi
    local line="$name ${*:1:8}"
    line="${line:0:200} ($place)"
    if ((rc == 124)); then
      fail "hung: $line"
    elif ((rc != status)); then
      fail "status $rc, not $status: $line: $(head -c 400 err)"
    elif ((status == 0)); then
      grep -qF -- "$text" out || fail "expected '$text' on standard output: $line; got: $(head -c 200 out)"
    else
      grep -E "^$name: " err | grep -qF -- "$text" || fail "expected '$name: …$text': $line; got: $(head -c 400 err)"
    fi
  done
}

refused() { ends 2 "$@"; }

# --- ostvar ------------------------------------------------------------------------------------

ends 0 "uso: ostvar" "$ostvar" --help
ends 0 "ostvar " "$ostvar" --version
ends 0 "uso: ostvar" "$ostvar" --frobnicate --help
refused "--frobnicate: opção desconhecida" "$ostvar" --frobnicate
refused "--show sem valor" "$ostvar" --data-dir data --show ""
refused "--movie sem valor" "$ostvar" --data-dir data --movie ""
refused "--screenshot-after-frames sem valor" "$ostvar" --play --data-dir data --screenshot-after-frames 5 ""
refused "--first-use-quit-at só vale com --import-from" "$ostvar" --first-use-quit-at 0.5
refused "--save-directory sem valor" "$ostvar" --play --data-dir data --save-directory ""
# A picture that is a named pipe is refused by name, never opened.
refused "--show \"pipe\": é um pipe nomeado (FIFO), não um arquivo comum" "$ostvar" --show pipe
refused "--movie \"pipe\": é um pipe nomeado (FIFO), não um arquivo comum" "$ostvar" --movie pipe
# A stage is a stage file's name, never a path.
refused "--stage \"../../../../etc/passwd\": não é o nome de uma fase" "$ostvar" --play --data-dir data \
  --stage ../../../../etc/passwd
refused "--stage sem valor" "$ostvar" --play --data-dir data --stage ""
refused "caracteres): não é o nome de uma fase" "$ostvar" --play --data-dir data --stage "$(printf 'A%.0s' {1..5000})"
refused "--difficulty \"3\": indique 0, 1 ou 2" "$ostvar" --play --data-dir data --difficulty 3
refused "--data-dir \"file.txt\": é um arquivo comum, não uma pasta" "$ostvar" --data-dir file.txt
# Without a home folder for the data folder, the import without a window is
# refused as every mode is, through the one refusal.
rc=0
env -u HOME -u XDG_DATA_HOME -u DISPLAY timeout 30 "$ostvar" --import-only cd.bin >out 2>err || rc=$?
if ((rc != 2)) || ! grep -q '^ostvar: sem pasta de dados: defina HOME' err; then
  fail "no data folder for --import-only: status $rc: $(head -c 400 err)"
fi
# A folder named through a link that leads nowhere is refused before the
# welcome window could promise to copy there.
refused "--data-dir \"dangling\": é um link simbólico para algo que não existe, não uma pasta" "$ostvar" \
  --data-dir dangling
refused "--save-directory \"dangling\": é um link simbólico para algo que não existe" "$ostvar" --play \
  --data-dir data --save-directory dangling
[[ ! -e nowhere ]] || fail "a refused line made the folder a dangling link leads to"
refused "--stage \"MONDE05B.ETA\": não é o nome de uma fase" "$ostvar" --play --data-dir data --stage MONDE05B.ETA
# One self-check a run.
refused "--player-smoke e --save-manager-smoke não andam juntos" "$ostvar" --data-dir data --player-smoke p1.json \
  --save-manager-smoke p2.json
# A CD's name the import cannot use is named without its control bytes.
rc=0
env -u DISPLAY "$ostvar" --import-only $'nada\e[31m.bin' --data-dir imported >out 2>err || rc=$?
((rc == 1)) || fail "an import of no CD ended with $rc, not 1: $(head -c 400 err)"
grep -qF 'nada?[31m.bin' err || fail "an import of no CD: $(head -c 400 err)"
! LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' err || fail "an import's refusal echoed a control byte: $(od -c err | head)"
# A report where no regular file stands is refused before the check runs;
# no capture is written beside it.
for report in folder link.json pipe loop.json; do
  refused "--player-smoke \"$report\": nesse nome está" "$ostvar" --player-smoke "$report" --data-dir data
done
for capture in folder.png link.png pipe.png loop.png p1.json p2.json; do
  [[ ! -e $capture && ! -L $capture ]] || fail "a refused report left $capture beside it"
done

# --- ostvar-preview ----------------------------------------------------------------------------

if [[ -n $preview ]]; then
  ends 0 "uso: ostvar-preview" "$preview" --help
  ends 0 "ostvar-preview " "$preview" --version
  refused "--frobnicate: opção desconhecida" "$preview" --frobnicate
  refused "--data-dir sem valor" "$preview" --data-dir
  refused "--data-dir \"file.txt\": é um arquivo comum, não uma pasta" "$preview" --data-dir file.txt
  refused "--data-dir \"pipe\": é um pipe nomeado (FIFO), não uma pasta" "$preview" --data-dir pipe
  refused "--data-dir \"dangling\": é um link simbólico para algo que não existe, não uma pasta" "$preview" \
    --data-dir dangling
  # One self-check a run, and none that could never end.
  refused "--smoke-test e --save-smoke não andam juntos" "$preview" --data-dir data --smoke-test r1.json \
    --save-smoke r2.json
  refused "--menu-smoke e --test-b-session não andam juntos" "$preview" --data-dir data --menu-smoke m1.json \
    --test-b-session m2.json --test-b-plan plan.json
  refused "--test-b-session sem --test-b-plan" "$preview" --data-dir data --test-b-session t.json
  refused "--autosave-smoke sem --autosave-test-frames" "$preview" --data-dir data --autosave-smoke a.json
  for frames in NaN -1 0 18446744073709551616; do
    refused "--autosave-test-frames \"$frames\": indique" "$preview" --data-dir data --autosave-smoke a.json \
      --autosave-test-frames "$frames"
  done
  refused "--test-b-plan \"bad-plan.json\": não é um plano de teste em JSON" "$preview" --data-dir data \
    --test-b-session t.json --test-b-plan bad-plan.json
  for seconds in -5 NaN 1e308; do
    refused "--save-load-seconds \"$seconds\": indique" "$preview" --data-dir data --save-load-smoke g.ovs s.json \
      --save-load-seconds "$seconds"
  done
  for delay in NaN -1 1e308; do
    refused "--smoke-ready-delay-ms \"$delay\": indique" "$preview" --data-dir data --smoke-test p.json \
      --smoke-ready-delay-ms "$delay"
  done
  # The benchmark's settings are refused as the options without a value are.
  for seconds in NaN inf 1e308 -60 folder; do
    refused "--benchmark-seconds \"$seconds\":" "$preview" --data-dir data --native-benchmark r.json \
      --benchmark-seconds "$seconds"
  done
  refused "--native-benchmark \"folder\": nesse nome está uma pasta" "$preview" --data-dir data --native-benchmark folder
  for fps in NaN 1e9; do
    refused "--game-fps \"$fps\":" "$preview" --data-dir data --native-benchmark r.json --game-fps "$fps"
  done
  refused "--benchmark-mission \"../../etc/passwd\": indique a fase" "$preview" --data-dir data \
    --native-benchmark r.json --benchmark-mission ../../etc/passwd
  refused "--benchmark-mission \"MONDE05B.ETA\": indique a fase" "$preview" --data-dir data \
    --native-benchmark r.json --benchmark-mission MONDE05B.ETA
  for difficulty in 18446744073709551616 NaN -0 +1; do
    refused "--benchmark-difficulty \"$difficulty\": indique a dificuldade" "$preview" --data-dir data \
      --native-benchmark r.json --benchmark-difficulty "$difficulty"
  done
  # A refused benchmark setting leaves the short report the benchmark
  # promises its caller, besides the refusal.
  rm -f r.json
  refused "--benchmark-seconds \"59\": a medição dura de 60 a 180 segundos" "$preview" --data-dir data \
    --native-benchmark r.json --benchmark-seconds 59
  expected='{"passed":false,"error":"InvalidNativeBenchmarkArguments: --benchmark-seconds \"59\": a medição dura de 60 a 180 segundos"}'
  [[ -f r.json && "$(cat r.json)" == "$expected" ]] || fail "the refused benchmark's short report: $(cat r.json 2>&1)"
  # A value is echoed without its control bytes, and cut when long.
  refused "--benchmark-mode \"a?[31mred?\": o modo é play ou test" "$preview" --data-dir data \
    --native-benchmark r.json --benchmark-mode $'a\e[31mred\a'
  ! LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' err r.json || fail "a refusal echoed a control byte: $(od -c err | head)"
  refused "(5000 caracteres): o modo é play ou test" "$preview" --data-dir data --native-benchmark r.json \
    --benchmark-mode "$(printf 'x%.0s' {1..5000})"
  (($(wc -c <err) < 300)) || fail "a refusal echoed a long value whole: $(wc -c <err) bytes"
  for report in r1.json r2.json m1.json m2.json a.json s.json p.json t.json folder.png; do
    [[ ! -e $report ]] || fail "a refused line wrote $report"
  done
fi

# --- No OpenGL, no display -------------------------------------------------------------------

for program in "$ostvar" "$preview"; do
  [[ -n $program ]] || continue
  name=$(basename "$program")
  rc=0
  env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 60 "$program" --data-dir data >out 2>err || rc=$?
  ((rc == 1)) || fail "$name without OpenGL ended with $rc, not 1: $(head -c 400 err)"
  grep -qF "$name: OpenGLUnavailable: no OpenGL context" err || fail "$name without OpenGL: $(head -c 400 err)"
  rc=0
  env -u QT_QPA_PLATFORM -u DISPLAY timeout 60 "$program" --data-dir data >out 2>err || rc=$?
  ((rc == 1)) || fail "$name without a display ended with $rc, not 1: $(head -c 400 err)"
  grep -qF "$name: não há tela onde abrir a janela" err || fail "$name without a display: $(head -c 400 err)"
done

if ((failures > 0)); then
  echo "command_lines: $failures failures" >&2
  exit 1
fi
echo "command lines: passed"
