#!/usr/bin/env bash
# Installs what is missing; builds with g++ and warnings as errors; checks the
# layout and clang-tidy's findings (scripts/lint.sh); runs every test; then
# builds with clang-14, again with warnings as errors, under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs the tests again; then runs the fuzz
# targets for a fixed number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# A warning fails the build here; a build of one's own keeps it a warning
# unless asked (-DEXPRGEN_WERROR=ON).
cmake --preset default -DEXPRGEN_WERROR=ON
cmake --build --preset default
bash scripts/lint.sh
ctest --preset default

# The sanitized build is clang's: one build gives clang's warnings (other
# ones than g++'s) and the sanitizers' run.
cmake --preset asan-ubsan -DEXPRGEN_WERROR=ON
cmake --build --preset asan-ubsan
ctest --preset asan-ubsan

bash scripts/fuzz.sh
