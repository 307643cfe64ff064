#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the release and sanitizer builds,
# then every fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_layers.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)
for preset in release asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if ! ctest --preset "$preset"; then
    # Should the leak checker's own tracer still crash at a program's exit (a fault of the
    # sanitizer runtime, not of the test), only such runs get one more try.
    grep -q "Tracer caught signal" "build/$preset/Testing/Temporary/LastTest.log" || exit 1
    echo "The leak checker's tracer crashed; running the failed tests once more."
    ctest --preset "$preset" --rerun-failed
  fi
done
# Each loader's fuzz target for about 20 seconds, as many at a time as there are cores.
bash scripts/fuzz.sh 20
