#!/usr/bin/env bash
# Every benchmark, one after the other: bench/run.sh [BUILD_DIR]
set -euo pipefail
here=$(dirname "$0")
bash "$here/core-bench.sh" "${1:-build}"
bash "$here/peers-bench.sh" "${1:-build}"
if [[ -f "$here/headers-bench.sh" ]]; then bash "$here/headers-bench.sh" "${1:-build}"; fi
if [[ -f "$here/info-bench.sh" ]]; then bash "$here/info-bench.sh" "${1:-build}"; fi
if [[ -x "${1:-build}/bin/tarnwick-gui-bench" ]]; then bash "$here/gui-bench.sh" "${1:-build}"; fi
if [[ -f "$here/tree-bench.sh" ]]; then bash "$here/tree-bench.sh" "${1:-build}"; fi
