# Sourced by the scripts that measure the application (scripts/measure-app-cpu,
# scripts/measure-start): the synthetic CD imported into a fresh data folder,
# and `ostvar` started under a virtual display in a private home, with the
# moment of its exec kept.
#
#   ov_app_programs BUILD          checks BUILD's ovtool and ostvar and xvfb-run; sets $ovtool and $ostvar
#   ov_app_data WORK [MKCD...]     writes the synthetic CD (ovtool mkcd MKCD...) and imports it into WORK/data
#   ov_app_start WORK NAME ARGS... starts `ostvar ARGS...` in the background; WORK/NAME.start holds the
#                                  time of its exec (seconds since 1970), WORK/NAME.pid its process id,
#                                  WORK/NAME.out and WORK/NAME.err what it printed; sets $app_pid
#   ov_app_seconds_to FILE WORK NAME   the seconds from NAME's exec to FILE's last change
#   ov_app_stop                    ends the application $app_pid started, if it still runs

ov_app_programs() {
  ovtool=$1/tools/ovtool/ovtool
  ostvar=$1/Ostvar/windows/ostvar
  local program
  for program in "$ovtool" "$ostvar"; do
    [[ -x "$program" ]] || { echo "$(basename "$0"): no $program (build first)" >&2; exit 2; }
  done
  command -v xvfb-run >/dev/null || { echo "$(basename "$0"): xvfb-run is missing (scripts/setup installs it)" >&2; exit 2; }
}

ov_app_data() {
  local work=$1
  shift
  "$ovtool" mkcd "$work/cd" "$@" --import "$work/player" >/dev/null
  "$ovtool" import "$work/cd" "$work/data" "$work/player" >/dev/null
  mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/saves"
  chmod 700 "$work/runtime"
}

ov_app_start() {
  local work=$1 name=$2
  shift 2
  rm -f "$work/$name.start" "$work/$name.pid"
  HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache \
    XDG_RUNTIME_DIR=$work/runtime OSTVAR_RESOURCES=$work LIBGL_ALWAYS_SOFTWARE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh -c 'echo $$ >"$0.pid"; date +%s.%N >"$0.start"; exec "$@"' "$work/$name" "$ostvar" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  local i
  for ((i = 0; i < 200; i++)); do
    [[ -s "$work/$name.start" ]] && break
    sleep 0.05
  done
  app_pid=$(cat "$work/$name.pid" 2>/dev/null || true)
  [[ -n "$app_pid" ]] || { echo "$(basename "$0"): the application did not start" >&2; cat "$work/$name.err" >&2; exit 1; }
}

ov_app_seconds_to() {
  local file=$1 work=$2 name=$3
  awk -v a="$(cat "$work/$name.start")" -v b="$(stat -c %.9Y "$file")" 'BEGIN { printf "%.3f\n", b - a }'
}

ov_app_stop() {
  if [[ -n "${app_pid:-}" ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait 2>/dev/null || true
  fi
  app_pid=
}
