# Sourced by scripts/run and scripts/test: the one configuration of each
# preset both use (warnings as errors, each test binary run whole by ctest),
# so that neither rebuilds what the other built, and a lock per build folder,
# so that two builds of the same folder never run at once.
#
#   ov_build PRESET [TARGET...]   configures and builds (all targets, or these)
#
# $OV_JOBS caps the parallel jobs (default: every processor).

ov_jobs() { echo "${OV_JOBS:-$(nproc)}"; }

ov_build() {
  local preset=$1
  shift
  mkdir -p build
  local lock
  exec {lock}>"build/$preset.lock"
  if ! flock -n "$lock"; then
    echo "waiting for the other build of build/$preset (scripts/run or scripts/test) to finish" >&2
    flock "$lock"
  fi
  local targets=()
  local target
  for target in "$@"; do targets+=(--target "$target"); done
  local status=0
  cmake --preset "$preset" -DOV_WERROR=ON -DOV_CTEST_WHOLE_BINARIES=ON >/dev/null &&
    cmake --build --preset "$preset" -j "$(ov_jobs)" "${targets[@]}" || status=$?
  flock -u "$lock"
  exec {lock}>&-
  return "$status"
}
