#!/usr/bin/env bash
# Fails when an include points from a folder to one above it: platform < core < graphics <
# effects < game < app. Tests, benchmarks and tools may include any floor.
#
# Given a build folder (bash scripts/check_layers.sh build/release), it checks the links too: every
# symbol a floor's library leaves undefined must be defined in that floor, a floor under it, the
# platform, a system library, or (for the game's floors, not the platform) the system globals
# module, whose singletons every game floor reaches and which is the one allowed link upwards. A
# call into a floor above through a bare declaration fails it, as does a weak reference that would
# let a missing definition link.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
floors=(platform core graphics effects game app)
# Each include is resolved as the compiler resolves it: a quoted name beside the including file
# first, then from the project root; a name in angle brackets from the root. Spaces around '#'
# and '..' in the name change nothing.
status=0
while read -r line; do
  echo "$line"
  status=1
done < <(
  git grep -n --untracked -E '^[[:space:]]*#[[:space:]]*include' -- "${floors[@]}" |
    awk -v floors="${floors[*]}" -v files="$(git ls-files --cached --others --exclude-standard -- "${floors[@]}")" '
      function normal(path,   n, part, out, i, k) {
        n = split(path, part, "/"); k = 0
        for (i = 1; i <= n; ++i) {
          if (part[i] == "" || part[i] == ".") continue
          if (part[i] == "..") { if (k == 0) return ""; --k; continue }
          out[++k] = part[i]
        }
        path = out[1]
        for (i = 2; i <= k; ++i) path = path "/" out[i]
        return path
      }
      BEGIN {
        n = split(files, list, "\n"); for (i = 1; i <= n; ++i) exists[list[i]] = 1
        n = split(floors, list, " "); for (i = 1; i <= n; ++i) rank[list[i]] = i
      }
      {
        split($0, field, ":"); file = field[1]; where = file ":" field[2] ":"
        text = substr($0, length(field[1]) + length(field[2]) + 3)
        if (!match(text, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]*[>"]/)) next
        spec = substr(text, RSTART, RLENGTH); sub(/^[^<"]*/, "", spec)
        name = substr(spec, 2, length(spec) - 2)
        target = ""
        if (substr(spec, 1, 1) == "\"") {
          dir = file; sub(/\/[^\/]*$/, "", dir)
          candidate = normal(dir "/" name)
          if (candidate != "" && candidate in exists) target = candidate
        }
        if (target == "") { candidate = normal(name); if (candidate != "" && candidate in exists) target = candidate }
        if (target == "") next
        split(file, a, "/"); split(target, b, "/")
        if (b[1] in rank && rank[b[1]] > rank[a[1]]) print where, a[1], "includes", b[1] ", a floor above it"
      }')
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
  for ((r = 0; r < ${#floors[@]}; ++r)); do [ "${floors[$r]}" = "$floor" ] && break; done
  allowed=("$work/$floor.def" "$work/platform.def" "$work/system.def")
  # The platform never sees game code, not even the globals module.
  [ "$floor" = platform ] || allowed+=("$work/globals.def")
  for ((i = 1; i < r; ++i)); do allowed+=("$work/${floors[$i]}.def"); done
  sort -u "${allowed[@]}" >"$work/allowed"
  while read -r symbol where; do
    above=
    for ((i = r + 1; i < ${#floors[@]}; ++i)); do
      grep -qxF "$symbol" "$work/${floors[$i]}.def" && { above=${floors[$i]}; break; }
    done
    name=$(c++filt "$symbol")
    if [ -z "$above" ] && grep -qxF "$symbol" "$work/globals.def"; then
      echo "${where%:}: $floor links $name from the globals module, which only the game's floors may"
    elif [ -n "$above" ]; then
      echo "${where%:}: $floor links $name from $above, a floor above it"
    else
      echo "${where%:}: $floor links $name, which no floor under it defines"
    fi
    status=1
  done < <(join -v 1 "$work/$floor.undef" "$work/allowed")
done
exit $status
