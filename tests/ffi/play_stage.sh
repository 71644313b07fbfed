#!/usr/bin/env bash
# A stage played by the C host through the engine's interface reaches the
# same frame digests as `ovtool step` on the same stage and input: the
# synthetic CD is written, the stage's world after its start phase is saved
# by ovtool, the C host plays on from it (saving and loading on the way, and
# drawing a frame), and the digest of every memory projection it writes is
# compared with ovtool's line for that frame.
#
# usage: play_stage.sh OVTOOL PLAY_STAGE [KEEP_DIR]
set -euo pipefail
ovtool=${1:?usage: play_stage.sh OVTOOL PLAY_STAGE [KEEP_DIR]}
client=${2:?usage: play_stage.sh OVTOOL PLAY_STAGE [KEEP_DIR]}
frames=40
save_at=15
stage=MONDE04.ETA
if [[ -n "${3:-}" ]]; then
  work=$3
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/out"
"$ovtool" mkcd "$work/cd" >/dev/null
"$client" --script >"$work/input.txt"
run=(--stage "$stage" --rules 2 --input "$work/input.txt")
"$ovtool" save "$work/cd" "$work/start.ovs" --frames 0 "${run[@]}" >/dev/null
"$ovtool" step "$work/cd" --frames "$frames" "${run[@]}" >"$work/step.txt"
"$client" "$work/cd" "$work/start.ovs" "$frames" "$save_at" "$work/out"
compared=0
for file in "$work"/out/frame-*.bin; do
  frame=$((10#$(basename "$file" .bin | sed 's/frame-//')))
  # The projection buffer is the region count and then the regions exactly
  # as ovtool's image digest takes them.
  mine=$(tail -c +5 "$file" | sha256sum | cut -d' ' -f1)
  theirs=$(awk -v f="$frame" '$1 == "frame" && $2 == f { print $NF }' "$work/step.txt")
  if [[ "$mine" != "$theirs" ]]; then
    echo "play_stage: frame $frame: the C host's image $mine, ovtool step's $theirs" >&2
    exit 1
  fi
  compared=$((compared + 1))
done
((compared >= 5)) || {
  echo "play_stage: only $compared frames compared" >&2
  exit 1
}
echo "play_stage: $compared frames of $stage alike in the C host and ovtool step"
