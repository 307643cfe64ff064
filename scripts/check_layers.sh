#!/usr/bin/env bash
# Fails when an include points from a folder to one above it: platform < core < graphics <
# effects < game < app. Tests, benchmarks and tools may include any floor.
#
# Given a build folder (bash scripts/check_layers.sh build/release), it checks the links too: every
# symbol a floor's library leaves undefined must be defined in that floor, a floor under it, the
# platform, a system library, or the system globals module, whose singletons every floor reaches
# and which is the one allowed link upwards. A call into a floor above through a bare declaration
# fails it, as does a weak reference that would let a missing definition link.
set -euo pipefail
export LC_ALL=C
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
[ $# -eq 0 ] && exit $status

build=$1
globals=$build/app/CMakeFiles/varneld_globals.dir/globals.cpp.o
game=$build/dist/varneld
for f in "$globals" "$game"; do
  [ -f "$f" ] || { echo "no $f: build $build first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

objects() {  # floor: its libraries (the platform's are several; the app's objects beside its own)
  case $1 in
    platform) ls "$build"/platform/*/libplatform_*.a ;;
    app) echo "$build/app/libvarneld_app.a"; ls "$build"/app/CMakeFiles/varneld_main.dir/*.o ;;
    *) echo "$build/$1/libvarneld_$1.a" ;;
  esac
}
defined() { nm --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 != "U" { print $3 }' | sort -u; }

for floor in "${floors[@]}"; do
  mapfile -t files < <(objects "$floor")
  defined "${files[@]}" >"$work/$floor.def"
  # Undefined, strong or weak; each with the object that refers to it.
  nm -A "${files[@]}" 2>/dev/null | awk 'NF >= 2 && $(NF-1) ~ /^[Uwv]$/ { print $NF, $1 }' | sort -u >"$work/$floor.undef"
done
defined "$globals" >"$work/globals.def"
# What the system libraries offer: those the game loads, the compiler's runtime, the C library's
# static part, and the names the linker itself provides.
{
  ldd "$game" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' |
    xargs nm -D --defined-only --without-symbol-versions | awk 'NF == 3 { print $3 }'
  nm --defined-only "$(${CXX:-c++} -print-libgcc-file-name)" "$(${CXX:-c++} -print-file-name=libc_nonshared.a)" \
    2>/dev/null | awk 'NF == 3 { print $3 }'
  printf '%s\n' _GLOBAL_OFFSET_TABLE_ __dso_handle __ehdr_start __executable_start _DYNAMIC
} | sort -u >"$work/system.def"

for floor in "${floors[@]}"; do
  r=$(rank "$floor")
  allowed=("$work/$floor.def" "$work/platform.def" "$work/globals.def" "$work/system.def")
  for ((i = 1; i < r; ++i)); do allowed+=("$work/${floors[$i]}.def"); done
  sort -u "${allowed[@]}" >"$work/allowed"
  while read -r symbol where; do
    above=
    for ((i = r + 1; i < ${#floors[@]}; ++i)); do
      grep -qxF "$symbol" "$work/${floors[$i]}.def" && { above=${floors[$i]}; break; }
    done
    name=$(c++filt "$symbol")
    if [ -n "$above" ]; then
      echo "${where%:}: $floor links $name from $above, a floor above it"
    else
      echo "${where%:}: $floor links $name, which no floor under it defines"
    fi
    status=1
  done < <(join -v 1 "$work/$floor.undef" "$work/allowed")
done
exit $status
