# Sourced by scripts/run (and by scripts/check-import, which runs it twice at
# once): the demo's CD written as a player's raw image and imported into the
# demo's data folder.
#
#   ov_demo_import OVTOOL OSTVAR DEMO RESOURCES DATA
#
# DEMO holds the demo's CD folder (cd/); its ISO 9660 image is wrapped as
# the raw image DEMO/OSTVAR_BR_.BIN with its cue sheet (unless unchanged
# since the import manifest of RESOURCES was written), then imported into
# DATA as a player's CD is (unless DATA holds the import of this demo
# already). Two runs on one DEMO folder take turns (a lock beside the
# image): the image is written, read and removed by one at a time, so the
# second finds it written and imported. Each step says what it does through
# `step` when the caller defines one.

source "$(dirname "${BASH_SOURCE[0]}")/lock.sh"

ov_demo_import() {
  local ovtool=$1 ostvar=$2 demo=$3 resources=$4 data=$5
  local say=:
  if declare -F step >/dev/null; then say=step; fi
  ov_locked "$demo/image.lock" "the other run's image and import of $demo" \
    _ov_demo_import_held "$ovtool" "$ostvar" "$demo" "$resources" "$data" "$say"
}

_ov_demo_import_held() {
  local ovtool=$1 ostvar=$2 demo=$3 resources=$4 data=$5 say=$6
  local manifest=$resources/player/import-manifest.json
  "$say" "2/4 synthetic CD: the demo's as a player's raw CD image, $demo/OSTVAR_BR_.cue"
  if [[ -s "$demo/OSTVAR_BR_.BIN" && -s "$demo/OSTVAR_BR_.cue" && ! "$demo/OSTVAR_BR_.BIN" -ot "$manifest" ]]; then
    "$say" "    unchanged since it was written"
  else
    # ISO 9660 names as the CD holds them, wrapped as the raw image of the
    # legacy size with its two music tracks.
    xorriso -as mkisofs -quiet -l -relaxed-filenames -V OSTVAR -o "$demo/OSTVAR.ISO" "$demo/cd" 2>"$demo/xorriso.log" ||
      {
        cat "$demo/xorriso.log" >&2
        return 1
      }
    "$ovtool" mkcd --raw "$demo/OSTVAR.ISO" "$demo/OSTVAR_BR_.BIN" || return 1
    rm -f "$demo/OSTVAR.ISO"
  fi
  "$say" "3/4 import into $data"
  local imported
  imported="$(sha256sum <"$manifest" | cut -d ' ' -f 1) $data"
  if [[ -d "$data/Dados" && -f "$demo/imported" && "$(cat "$demo/imported")" == "$imported" ]]; then
    "$say" "    imported there already (the same demo)"
  else
    OSTVAR_RESOURCES=$resources "$ostvar" --import-only "$demo/OSTVAR_BR_.cue" --data-dir "$data" || return 1
    echo "$imported" >"$demo/imported"
  fi
}
