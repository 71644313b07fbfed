# Sourced by the scripts that write what two of them running at once would
# share (scripts/lib/build.sh, scripts/lib/demo.sh, scripts/run):
#
#   ov_locked FILE WHAT COMMAND...   runs COMMAND while holding the lock FILE
#                                    (made when missing); when another run
#                                    holds it, says that it waits for WHAT
#                                    and waits. COMMAND's status is returned.

ov_locked() {
  local file=$1 what=$2 lock status=0
  shift 2
  exec {lock}>"$file"
  if ! flock -n "$lock"; then
    echo "waiting for $what to finish" >&2
    flock "$lock"
  fi
  "$@" || status=$?
  flock -u "$lock"
  exec {lock}>&-
  return "$status"
}
