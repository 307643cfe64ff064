#!/usr/bin/env bash
# Runs one benchmark binary from each of two build folders in turns, several rounds, and prints
# each round's median CPU time per benchmark for both sides, their ratio, and the median ratio
# over the rounds. On a shared machine times swing from minute to minute; turns close together
# keep the two sides comparable.
#
#   scripts/bench_compare.sh BEFORE_BUILD AFTER_BUILD [FILTER] [ROUNDS] [BINARY]
#   e.g. scripts/bench_compare.sh ../old/build/bench build/bench 'BM_FieldDraw/32' 6
#
# FILTER defaults to BM_FieldDraw/32, ROUNDS to 6, BINARY to bench_field_frame; each run takes
# five repetitions. The raw JSON stays in a temporary folder, named on the last line.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
before=$1 after=$2 filter=${3:-BM_FieldDraw/32} rounds=${4:-6} binary=${5:-bench_field_frame}
for side in "$before" "$after"; do
  [ -x "$side/bin/$binary" ] || { echo "no $side/bin/$binary" >&2; exit 1; }
done
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
out=$(mktemp -d)

run() {  # side build-folder round
  "$2/bin/$binary" --benchmark_filter="$filter" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out_format=json \
    --benchmark_out="$out/$1.$3.json" >/dev/null 2>"$out/$1.$3.err"
}

for ((r = 1; r <= rounds; ++r)); do
  # The side that goes first alternates, so neither always meets the machine in the same state.
  if ((r % 2)); then
    run before "$before" "$r"
    run after "$after" "$r"
  else
    run after "$after" "$r"
    run before "$before" "$r"
  fi
  echo "round $r of $rounds done" >&2
done

python3 - "$out" "$rounds" <<'PY' | tee "$out/summary.txt"
import json, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
def medians(path):
    return {b["run_name"]: (b["cpu_time"], b["time_unit"])
            for b in json.load(open(path))["benchmarks"] if b.get("aggregate_name") == "median"}
ratios = {}
for r in range(1, rounds + 1):
    before, after = medians(f"{out}/before.{r}.json"), medians(f"{out}/after.{r}.json")
    for name in sorted(before.keys() & after.keys()):
        (b, unit), (a, _) = before[name], after[name]
        ratios.setdefault(name, []).append(a / b)
        print(f"round {r}  {name:<24} before {b:10.3f} {unit}  after {a:10.3f} {unit}  after/before {a / b:.3f}")
for name, rs in ratios.items():
    print(f"median of after/before over {len(rs)} rounds  {name:<24} {statistics.median(rs):.3f}")
PY
echo "raw results in $out"
