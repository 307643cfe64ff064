#!/usr/bin/env bash
# Installs what is missing, builds the game with its data set, and runs it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/dist/varneld
