#!/usr/bin/env bash
# Three shards of a tiny campaign, in both forms, run side by side by GNU parallel, as the
# README tells a user to, merged, and held to the same campaign run whole:
# campaign.json and campaign.html alike but for the times.
#
# Usage: campaign_shards.sh EXPRGEN
set -euo pipefail

exprgen=$1
command -v parallel >/dev/null || { echo "GNU parallel is not installed (scripts/install-deps.sh)"; exit 77; }
command -v sdcc >/dev/null || { echo "sdcc is not installed (scripts/install-deps.sh)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Neither the user's settings nor parallel's files in the user's home.
export HOME=$work XDG_CONFIG_HOME=$work/.config

fail() { echo "campaign_shards: $*" >&2; exit 1; }

matrix=(--language c --cpu z80 --ops +,- --types1 byte --types2 byte,sbyte --results word --jobs 1 -q)

parallel --will-cite --halt now,fail=1 \
  "$exprgen" campaign "${matrix[@]}" --shard {}/3 --keep shard-{} ::: 1 2 3 >shards.out
"$exprgen" campaign merge --keep merged shard-1 shard-2 shard-3 >merged.out ||
  fail "merge failed: $(cat merged.out)"
"$exprgen" campaign "${matrix[@]}" --keep whole >whole.out || fail "the whole campaign failed"

for k in 1 2 3; do
  grep -q "\"shard\":{\"index\":$k,\"count\":3}" "shard-$k/campaign.json" ||
    fail "shard-$k/campaign.json records no shard $k/3"
done
grep -q '^combinations 8, passed 8, failed 0' merged.out || fail "merged: $(cat merged.out)"

# The times, and the folder each report names, are all that may differ.
timeless() {
  sed -E -e 's/"seconds":[0-9.eE+-]+/"seconds":0/g' -e 's/"(started|ended)":("[^"]*"|null)//g' \
    -e 's#<p class="when">[^<]*</p>##g' -e 's#<td class="time">[^<]*</td>##g' \
    -e "s#$work/(whole|merged)#FOLDER#g" "$1"
}
for report in campaign.json campaign.html; do
  timeless "whole/$report" >whole.txt
  timeless "merged/$report" >merged.txt
  cmp -s whole.txt merged.txt || fail "merged/$report differs from whole/$report: $(diff whole.txt merged.txt | head -5)"
done
echo "campaign_shards: three shards by parallel, merged, are the campaign run whole"
