#!/usr/bin/env bash
# Fails when an include points from a folder to one above it: platform < core < graphics <
# effects < game < app. Tests, benchmarks and tools may include any floor.
set -euo pipefail
cd "$(dirname "$0")/.."
floors=(platform core graphics effects game app)
rank() { local i; for i in "${!floors[@]}"; do [ "${floors[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
status=0
for from in "${floors[@]}"; do
  r=$(rank "$from")
  while IFS=: read -r file line text; do
    to=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
    t=$(rank "$to")
    if [ "$t" -gt "$r" ]; then
      echo "$file:$line: $from includes $to, a floor above it"
      status=1
    fi
  done < <(git grep -n '#include "' -- "$from" || true)
done
exit $status
