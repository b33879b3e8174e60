#!/usr/bin/env bash
# Measures what a program costs each built-in target to build and run, in
# processor milliseconds (user and system, the compiler's and simulator's
# included), as a part per program and a part per pair: the figures of the
# target rows' programMs and pairMs, from which a campaign's time is
# foretold.  Processor time rather than wall time, so that a busy machine
# reads about the same.  Each size runs twice and the lower figure counts.
# The figures are the mean of a cheap combination (byte + byte -> word) and
# a dear one (sdword / sdword -> sdword, the run-time library's division):
# a campaign's matrix holds both kinds.  Each program form is measured: the
# unrolled form's figures are programMs and pairMs, the table form's
# tableProgramMs and tablePairMs.
#   scripts/measure-costs.sh [EXPRGEN] [TARGET...]
set -euo pipefail
exprgen=${1:-build/default/bin/exprgen}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <("$exprgen" targets | sed -n 's/^\([a-z0-9_-]*\): .*/\1/p')
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Milliseconds of processor time of one run of a grid of pairs: operand 1
# from 1 to TO1, operand 2 from 1 to 10.
cost() {
  local target=$1 form=$2 to1=$3 type=$4 op=$5 result=$6 best= t
  for _ in 1 2; do
    rm -rf "$work/run"
    t=$( { TIMEFORMAT='%3U %3S'; time "$exprgen" run --language c --target "$target" \
             --form "$form" --type1 "$type" --type2 "$type" --result "$result" --op "$op" --from1 1 \
             --to1 "$to1" --from2 1 --to2 10 --pattern grid -q --keep "$work/run" \
             >/dev/null 2>&1 || true; } 2>&1 )
    t=$(awk '{printf "%d", ($1 + $2) * 1000}' <<<"$t")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

printf '%-16s %10s %8s %15s %12s\n' target programMs pairMs tableProgramMs tablePairMs
for target in "${targets[@]}"; do
  printf '%-16s' "$target"
  for form in unrolled table; do
    # 10 and 150 pairs: one program on every target.
    small=$(( ($(cost "$target" $form 1 byte + word) + $(cost "$target" $form 1 sdword / sdword)) / 2 ))
    large=$(( ($(cost "$target" $form 15 byte + word) + $(cost "$target" $form 15 sdword / sdword)) / 2 ))
    awk -v s="$small" -v l="$large" -v w=$([ $form = table ] && echo 15 || echo 10) \
      'BEGIN { pair = (l - s) / 140; printf " %*.0f %*.2f", w, s - 10 * pair, w == 15 ? 12 : 8, pair }'
  done
  echo
done
