#!/usr/bin/env bash
# The demo's movies as a player plays them with `ostvar --movie`, under a
# virtual display with a private home: the demo CD made by ovtool and
# imported as a player's CD is, each movie the front end asks for (the
# introduction, the defeat movie, the campaign's end) is in the data
# folder's movies/, plays to its end ("Filme original concluído") and the
# program ends with 0; a movie file that is not an AVI ends with 1 and says
# why.
#
# usage: demo_movies.sh OSTVAR OVTOOL
set -euo pipefail
ostvar=${1:?usage: demo_movies.sh OSTVAR OVTOOL}
ovtool=${2:?usage: demo_movies.sh OSTVAR OVTOOL}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "demo_movies: $*" >&2
  exit 1
}

"$ovtool" mkcd "$work/cd" --demo --import "$work/resources/player" >/dev/null
"$ovtool" import "$work/cd" "$work/data" "$work/resources/player" >/dev/null

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

movie() {  # movie FILE: the program's status and what it printed
  local status=0
  timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$ostvar" --movie "$1" >"$work/out.txt" \
    2>"$work/err.txt" || status=$?
  echo "$status $(cat "$work/out.txt")"
}

for name in INTROFR.AVI OVER_FR.AVI FIN_FR.AVI; do
  file=$(find "$work/data" -path "*/movies/$name" -type f)
  [[ -n $file ]] || fail "the import put no movies/$name in the data folder: $(find "$work/data" -path '*movies*')"
  result=$(movie "$file")
  [[ $result == "0 Filme original concluído" ]] || fail "$name: $result $(cat "$work/err.txt")"
done

# The movies the front end asked for before were FLC files under their
# names: a movie player that reads AVI movies refuses such a file.
printf 'FLC\0\0\0\0' >"$work/FIM.FLC"
result=$(movie "$work/FIM.FLC")
[[ $result == "1 AVI original não decodificado: não é um AVI" ]] || fail "a file that is no AVI: $result"
echo "demo_movies: the demo's three movies play to their end with ostvar --movie"
