# Sourced by scripts/run and scripts/test: the one configuration of each
# preset both use (warnings as errors, each test binary run whole by ctest),
# so that neither rebuilds what the other built, and a lock per build folder,
# so that two builds of the same folder never run at once.
#
#   ov_build PRESET [TARGET...]   configures and builds (all targets, or these)
#
# $OV_JOBS caps the parallel jobs (default: every processor).

source "$(dirname "${BASH_SOURCE[0]}")/lock.sh"

ov_jobs() { echo "${OV_JOBS:-$(nproc)}"; }

ov_build() {
  local preset=$1
  mkdir -p build
  ov_locked "build/$preset.lock" "the other build of build/$preset (scripts/run or scripts/test)" _ov_build_held "$@"
}

_ov_build_held() {
  local preset=$1
  shift
  local targets=()
  local target
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --preset "$preset" -DOV_WERROR=ON -DOV_CTEST_WHOLE_BINARIES=ON >/dev/null &&
    cmake --build --preset "$preset" -j "$(ov_jobs)" "${targets[@]}"
}
