#!/usr/bin/env bash
# Builds the fuzz targets (clang-14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one over its seed corpus and every
# input that once failed, then for its fixed number of fresh inputs from a
# fixed seed.  Fails on any crash, sanitizer report, leak or timeout; the
# failing input is kept under build/fuzz/artifacts/ (add it to the target's
# regressions folder once fixed).
# Usage: fuzz.sh [seed]   (FUZZ_RUNS_FACTOR scales the fresh runs, default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

seed=${1:-1}
factor=${FUZZ_RUNS_FACTOR:-1}

bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
# The fuzz targets and what they link, not the programs beside them.
mapfile -t targets < <(sed 's/ .*//; s/^/fuzz_/' build/fuzz/tests/fuzz/fuzz_targets.txt)
cmake --build --preset fuzz --target "${targets[@]}"

build=build/fuzz/tests/fuzz
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Targets that write files do so in memory where it is available: syncing to
# a disk would make each input cost milliseconds.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

status=0
while read -r name runs; do
  source_dir=tests/fuzz/$name
  inputs=()
  for dir in "$source_dir/corpus" "$source_dir/regressions"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  # New inputs the fuzzer finds go to a scratch folder, not into the sources.
  mkdir -p "$work/$name"
  start=$SECONDS
  if "$build/fuzz_$name" -seed="$seed" -runs=$((runs * factor)) -max_len=4096 -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
      "$work/$name" "${inputs[@]}" >"$work/$name.log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    echo "fuzz: $name passed: ${execs:-?} inputs in $((SECONDS - start)) s"
  else
    tail -n 40 "$work/$name.log"
    echo "fuzz: $name FAILED; failing input under $artifacts/" >&2
    status=1
  fi
done <build/fuzz/tests/fuzz/fuzz_targets.txt
exit $status
