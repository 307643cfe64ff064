#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the release and sanitizer builds and
# the collision tests in a build for a CPU with fused multiply-add, then every fuzz target for a
# short while. The floors' includes and, in the release build, their links and the marks of what
# nothing in the game calls are checked first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)
for preset in release asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = release ]; then
    bash scripts/check_layers.sh build/release
    bash scripts/check_uncalled.sh build/release
  fi
  if ! ctest --preset "$preset"; then
    # Should the leak checker's own tracer still crash at a program's exit (a fault of the
    # sanitizer runtime, not of the test), only such runs get one more try.
    grep -q "Tracer caught signal" "build/$preset/Testing/Temporary/LastTest.log" || exit 1
    echo "The leak checker's tracer crashed; running the failed tests once more."
    ctest --preset "$preset" --rerun-failed
  fi
done
# The collision grid must answer as the full sweep does on a CPU that fuses multiply-adds too:
# the cell and core tests once more, built for one, where this machine can run them.
if grep -qw fma /proc/cpuinfo; then
  cmake --preset fma >/dev/null
  cmake --build --preset fma -j "$jobs"
  ctest --preset fma
else
  echo "No FMA on this CPU: the fused-multiply-add build of the collision tests is left out."
fi
# Each loader's fuzz target for about 20 seconds, as many at a time as there are cores.
bash scripts/fuzz.sh 20
