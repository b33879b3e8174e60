#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then builds and runs the
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then runs
# the fuzz targets for a fixed number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake --preset default
cmake --build --preset default
ctest --preset default

cmake --preset asan-ubsan
cmake --build --preset asan-ubsan
ctest --preset asan-ubsan

bash scripts/fuzz.sh
