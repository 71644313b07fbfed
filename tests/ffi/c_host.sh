# Shared by the C hosts' walks (sourced): reads OVTOOL CLIENT DIFFICULTY
# [KEEP_DIR] from the walk's arguments, writes the synthetic CD with the
# given mkcd options, runs the host, and checks that each picture it names
# is a real 800 x 600 picture.

# usage: c_host_run NAME "MKCD OPTIONS" OVTOOL CLIENT DIFFICULTY [KEEP_DIR]
c_host_run() {
  local name=$1 options=$2
  shift 2
  local usage="usage: $name.sh OVTOOL CLIENT DIFFICULTY [KEEP_DIR]"
  local ovtool=${1:?$usage} client=${2:?$usage}
  difficulty=${3:?$usage}
  work=${4:-$(mktemp -d)}
  [[ -n "${4:-}" ]] || trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/out"
  # shellcheck disable=SC2086 # the options are words
  "$ovtool" mkcd "$work/cd" $options >/dev/null
  "$client" "$work/cd" "$work/out" "$difficulty"
}

# usage: c_host_pictures NAME PICTURE...
c_host_pictures() {
  local name=$1 picture file
  shift
  for picture in "$@"; do
    file="$work/out/$picture.ppm"
    [[ -f "$file" && "$(head -c 15 "$file" | tr '\n' ' ')" == "P6 800 600 255 " &&
      $(stat -c %s "$file") -eq $((15 + 3 * 800 * 600)) ]] || {
      echo "$name: $file is not an 800 x 600 picture" >&2
      exit 1
    }
  done
}
