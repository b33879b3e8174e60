#!/usr/bin/env bash
# Installs what is missing; builds with warnings as errors, with g++ and then
# with clang; checks the layout and clang-tidy's findings (scripts/lint.sh);
# runs every test; then builds and runs the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs the fuzz targets
# for a fixed number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# A warning fails the build here; a build of one's own keeps it a warning
# unless asked (-DEXPRGEN_WERROR=ON).
cmake --preset default -DEXPRGEN_WERROR=ON
cmake --build --preset default
# clang warns of other things than g++: the libraries, programs and tests
# again, unoptimised, as only the warnings are wanted.
cmake --preset clang
cmake --build --preset clang
bash scripts/lint.sh
ctest --preset default

cmake --preset asan-ubsan -DEXPRGEN_WERROR=ON
cmake --build --preset asan-ubsan
ctest --preset asan-ubsan

bash scripts/fuzz.sh
