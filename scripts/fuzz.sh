#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs each for the given seconds (default 60), as many
# at a time as there are cores, seeded from the laid-out data set. Fails when any target finds a
# crash, a leak or a hang. Corpora, crash inputs and logs stay in build/fuzz/run/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
root=$PWD
build=$root/build/fuzz
dist=$build/dist
run=$build/run
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The targets' scratch folders go here too, so nothing lands in the source tree or is left in /tmp.
export TMPDIR=$run/tmp
mkdir -p "$TMPDIR"

# Seeds the data set has no file for, made here rather than kept in git.
make_extra_seeds() {
  local target=$1 seeds=$2
  case $target in
    image | texture)
      # A 1x1 RGBA PNG.
      echo "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==" |
        base64 -d >"$seeds/pixel.png"
      ;;
    sound)
      # A one-track MIDI file of one note.
      printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x0c\x00\x90\x3c\x40\x60\x80\x3c\x40\x00\xff\x2f\x00' \
        >"$seeds/note.mid"
      ;;
    dec)
      "$build/bin/seed_maker" dec "$seeds"
      ;;
    vs_translate)
      "$build/bin/seed_maker" tokens "$seeds" "$dist"/vsh/*.vsh
      ;;
    xfile | mesh | skin_model)
      # The shipped models have no bone weights, and their animations are long; a small skinned and
      # animated one stands in.
      cp fuzz/seeds/x/* "$seeds/"
      "$build/bin/seed_maker" xzip "$seeds" "$dist"/x/object/box.x "$dist"/x/pel.x fuzz/seeds/x/skinned_arm.x
      ;;
  esac
}

seed() {
  local target=$1 seeds=$2 patterns
  rm -rf "$seeds"
  mkdir -p "$seeds"
  patterns=$(sed -n "s/^$target:\(.*\)$/\1/p" fuzz/seeds.txt)
  for pattern in $patterns; do
    for file in "$dist"/$pattern; do
      [ -f "$file" ] && cp "$file" "$seeds/"
    done
  done
  if [ -d "fuzz/seeds/$target" ]; then cp fuzz/seeds/"$target"/* "$seeds/"; fi
  make_extra_seeds "$target" "$seeds"
}

fuzz_one() {
  local target=$1 dir=$run/$1
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*
  seed "$target" "$dir/seeds"
  # libFuzzer guesses its length limit from the seeds but caps the guess at 1 MB; the collision
  # file's seeds include a larger one, and inputs may grow to its size.
  local limits=()
  case $target in
    dec) limits=(-max_len=2097152) ;;
  esac
  # -close_fd_mask=3 silences the loaders' own log lines; libFuzzer's report still reaches the log.
  local status=0
  "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=30 -close_fd_mask=3 -print_final_stats=1 \
    "${limits[@]}" -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds" >"$dir/log.txt" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}

targets=()
for binary in "$build"/bin/fuzz_*; do targets+=("$(basename "$binary" | sed 's/^fuzz_//')"); done
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

failed=0
passed=0
for target in "${targets[@]}"; do
  if [ "$(cat "$run/$target/status" 2>/dev/null)" = 0 ]; then
    passed=$((passed + 1))
    echo "fuzz_$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$run/$target/log.txt" | grep -o '[0-9]*$') runs, no fault"
  else
    failed=$((failed + 1))
    echo "fuzz_$target FOUND A FAULT (log: $run/$target/log.txt):"
    grep -A30 -m1 "ERROR:\|runtime error\|Test unit written" "$run/$target/log.txt" | head -40 || tail -20 "$run/$target/log.txt"
    for artefact in "$run/$target"/crash-* "$run/$target"/leak-* "$run/$target"/timeout-* "$run/$target"/oom-*; do
      [ -f "$artefact" ] && echo "  reproduce: $build/bin/fuzz_$target $artefact"
    done
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
