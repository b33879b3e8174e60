#!/usr/bin/env bash
# Installs what is missing, builds optimised, and runs the sweep benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target exprgen_bench check_bench cli_bench settings_bench check_dialog_bench sdcc_bench run_bench campaign_bench
QT_QPA_PLATFORM=offscreen build/default/bench/exprgen_bench "$@"
build/default/bench/check_bench
build/default/bench/cli_bench
build/default/bench/settings_bench
build/default/bench/check_dialog_bench
build/default/bench/sdcc_bench
build/default/bench/run_bench
# The whole C matrix: the better part of an hour.
build/default/bench/campaign_bench
