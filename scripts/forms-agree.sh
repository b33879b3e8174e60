#!/usr/bin/env bash
# Runs a campaign in both program forms with volatile operands, the same
# arithmetic at two costs, and compares what the target printed: the table
# form must print the volatile unrolled form's bytes, line for line, for
# every combination, failures included.  Names each combination that
# differs or could not be compared (one form not built or not run), then a
# count; fails if any differs.
#   scripts/forms-agree.sh EXPRGEN DIR CAMPAIGN-ARGUMENTS...
# e.g. scripts/forms-agree.sh build/default/bin/exprgen /tmp/agree \
#        --language c --target z80 --ops '+,-,*,/,//' --types1 sword --types2 sword --results sword
set -euo pipefail
exprgen=$1 dir=$2
shift 2
# A failing combination makes the campaign's exit code 1; that is what is compared.
status=0
"$exprgen" campaign -q --volatile --forms unrolled,table --keep "$dir" "$@" >/dev/null || status=$?
if [ "$status" -gt 1 ] && [ "$status" -ne 3 ]; then
  echo "forms-agree: the campaign ended with $status" >&2
  exit "$status"
fi

# What a combination's parts printed, in order, line by line: their capture
# files, or what the load command wrote where the target prints to standard
# output.  The forms' budgets split the pairs into programs differently, and
# each program opens with a line end of its own, which a simulator may
# precede with a stray byte (sstm8 does): each part's first line and the
# empty lines are dropped.
printed() {
  local files=("$1"/program*.ser) file
  [ -e "${files[0]}" ] || files=("$1"/program*.capture)
  [ -e "${files[0]}" ] || return 1
  for file in "${files[@]}"; do tr '\r' '\n' <"$file" | sed -e '1d' -e '/^$/d'; done
}

same=0 differ=0 uncompared=0
while IFS= read -r json; do
  unrolled=$(dirname "$json")
  combination=${unrolled#"$dir"/}
  case $combination in table/*) continue ;; esac
  table=$dir/table/$combination
  if ! a=$(printed "$unrolled" | od -An -tx1 -v) || ! b=$(printed "$table" | od -An -tx1 -v); then
    echo "not compared (a form printed nothing): $combination"
    uncompared=$((uncompared + 1))
  elif [ "$a" = "$b" ]; then
    same=$((same + 1))
  else
    echo "differs: $combination"
    differ=$((differ + 1))
  fi
done < <(find "$dir" -name combination.json | sort)
echo "forms agree on $same combinations, differ on $differ, $uncompared not compared"
[ "$differ" -eq 0 ]
