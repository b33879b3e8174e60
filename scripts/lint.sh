#!/usr/bin/env bash
# The habits the tree is held to beside its behaviour: the layout is
# clang-format 14's (.clang-format), and clang-tidy 14 (.clang-tidy) finds
# nothing in any file the clang-14 build (asan-ubsan) compiles, nor in the
# fuzz targets.  Configures those presets for their compile commands
# (building is not needed); scripts/test.sh runs this.  Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
clang-format-14 --dry-run --Werror "${sources[@]}"

cmake --preset asan-ubsan >/dev/null
cmake --preset fuzz >/dev/null
# Our own files only, not the moc files the build generates; the findings
# alone, without the command run for every file, the count of what the
# system headers would have given, or colours.
rooms='generator|files|settings|checker|runner|reduce|campaign|cli|window|avr_runner|tests|bench|packaging'
tidy() {
  run-clang-tidy-14 -p "$1" -j "$jobs" -quiet "$2" 2>&1 |
    sed -e 's/\x1b\[[0-9;]*m//g' -e '/^clang-tidy-14 /d' -e '/^[0-9]* warnings\? generated\.$/d'
}
tidy build/asan-ubsan "^$PWD/($rooms)/"
tidy build/fuzz "^$PWD/tests/fuzz/"
