# Sourced by the scripts that run many commands side by side
# (scripts/check-play, scripts/random-play):
#
#   ov_spawn DIR NAME COMMAND...   runs COMMAND in the background, its output
#                                  in DIR/NAME.out and DIR/NAME.err and its
#                                  status (0, or 1 for a failure) in
#                                  DIR/NAME.rc; returns once fewer than
#                                  $jobs of the caller's commands run.

ov_spawn() {
  local dir=$1 name=$2
  shift 2
  { if "$@" >"$dir/$name.out" 2>"$dir/$name.err"; then echo 0; else echo 1; fi >"$dir/$name.rc"; } &
  while (($(jobs -rp | wc -l) >= ${jobs:?})); do wait -n || true; done
}
