# shellcheck shell=bash
# Sourced by the scripts that play the synthetic CDs at length
# (scripts/long-run, scripts/random-play, scripts/check-drawn): where the
# engine stops on purpose, as "CD STAGE: the stop's words" (CD may be a
# pattern; STAGE "startup" for the stage-less start-up image). The start-up
# has no map to show; the campaign's MONDE12.ETA sees farther than the
# domain the sight routine was checked on.
#
#   ov_on_purpose CD STAGE MESSAGE   whether MESSAGE (the stop's words, alone
#                                    or after a prefix ending in ": ") is one
#                                    of them for STAGE of CD

ov_stops_on_purpose=(
  "* startup: Stage display terrain sample bounds at 0x41068e"
  "campaign MONDE12.ETA: SetSortEngin vision sum outside validated domain at 0x446146"
)

ov_on_purpose() {
  local known stage words
  for known in "${ov_stops_on_purpose[@]}"; do
    stage=${known#* }
    words=${stage#*: }
    stage=${stage%%: *}
    # shellcheck disable=SC2053  # the CD may be a pattern
    [[ $1 == ${known%% *} && $2 == "$stage" ]] || continue
    [[ $3 == "$words" || $3 == *": $words" ]] && return 0
  done
  return 1
}
