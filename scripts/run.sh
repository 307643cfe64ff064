#!/usr/bin/env bash
# Installs what is missing, builds the game with its data set, and runs it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
# Only the game and its data set; scripts/test.sh builds the tests and benchmarks.
cmake --build --preset release -j "$(nproc)" --target varneld
exec build/release/dist/varneld
