#!/usr/bin/env bash
# Fails when the marks of what nothing in the game calls are untrue, against a build folder (bash
# scripts/check_uncalled.sh build/release): every function of the game's floors that the game
# never reaches must say "Nothing in the game calls it" (or "these", "them" over a group) where it
# is declared, or stand in a file whose opening comment says so, and nothing so marked may be
# reached. The game is linked once more with unused sections dropped (each function has its own,
# -ffunction-sections); a function is reached when the program keeps it, or when its body was
# inlined into one the program keeps (as the objects' debug information records).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: $0 BUILD-FOLDER" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
objects=("$build"/core/libvarneld_core.a "$build"/graphics/libvarneld_graphics.a "$build"/effects/libvarneld_effects.a
  "$build"/game/libvarneld_game.a "$build"/app/libvarneld_app.a "$build"/app/CMakeFiles/varneld_*.dir/*.o)

# The game's own link command, writing elsewhere, with unused sections dropped.
link=$(ninja -C "$build" -t commands dist/varneld | tail -n 1)
[[ $link == *" -o dist/varneld "* ]] || { echo "no link of dist/varneld in $build" >&2; exit 2; }
(cd "$build" && eval "${link/ -o dist\/varneld / -o $work/varneld -Wl,--gc-sections }")
nm --defined-only --no-demangle "$work/varneld" | awk '$2 ~ /^[TtWw]$/ { print $3 }' >"$work/kept"

# Each inlined body with the function it was inlined into, both by linkage name.
readelf --debug-dump=info "${objects[@]}" 2>/dev/null | awk '
  function name(d, seen) {
    for (seen = 0; d != "" && seen < 8; ++seen) {
      if (d in linkage) return linkage[d]
      d = (d in spec) ? spec[d] : (d in origin) ? origin[d] : ""
    }
    return ""
  }
  function flush(i, c) {
    for (i = 1; i <= n; ++i) if ((c = name(from[i])) != "" && name(what[i]) != "") print c, name(what[i])
    n = 0; delete linkage; delete spec; delete origin
  }
  /^File: / { flush(); next }
  match($0, /^ *<[0-9]+><[0-9a-f]+>: Abbrev Number: [0-9]+ \(DW_TAG_[a-z_]+\)/) {
    split($0, p, /[<>]/); depth = p[2] + 0; die = p[4]
    tag = $NF; gsub(/[()]/, "", tag); tags[depth] = tag; dies[depth] = die
    if (tag == "DW_TAG_inlined_subroutine") {
      for (k = 1; k < depth && tags[k] != "DW_TAG_subprogram"; ++k) {}
      if (k < depth) { from[++n] = dies[k]; what[n] = "?" die }
    }
    next
  }
  /DW_AT_linkage_name|DW_AT_MIPS_linkage_name/ { linkage[die] = $NF; next }
  /DW_AT_name/ && !(die in linkage) && tag == "DW_TAG_subprogram" { linkage[die] = $NF; next }
  /DW_AT_specification/ { v = $NF; gsub(/[<>]|0x/, "", v); spec[die] = v; next }
  /DW_AT_abstract_origin/ {
    v = $NF; gsub(/[<>]|0x/, "", v)
    if (n > 0 && what[n] == "?" die) what[n] = v
    else origin[die] = v
    next
  }
  END { flush() }' | sort -u >"$work/inlined"
# Reached: kept, or inlined into something kept.
awk 'NR == FNR { kept[$1] = 1; print; next } $1 in kept { print $2 }' "$work/kept" "$work/inlined" >"$work/reached.symbols"

# A function's name as its declaration gives it: scope and name, without parameters, return type,
# template arguments or clone suffixes.
names() {
  c++filt | awk '{
    s = $0; sub(/ \[clone [^]]*\]/, "", s); gsub(/\[abi:[^]]*\]/, "", s)
    gsub(/operator<=>/, "operator_cmp", s); gsub(/operator<</, "operator_shl", s); gsub(/operator>>/, "operator_shr", s)
    gsub(/operator<=/, "operator_le", s); gsub(/operator>=/, "operator_ge", s); gsub(/operator->/, "operator_arrow", s)
    gsub(/operator</, "operator_lt", s); gsub(/operator>/, "operator_gt", s)
    out = ""; depth = 0
    for (i = 1; i <= length(s); ++i) {
      c = substr(s, i, 1)
      if (c == "<") ++depth
      else if (c == ">") --depth
      else if (c == "(" && depth == 0 && out != "" && out !~ /operator$/) break
      else if (depth == 0) out = out c
    }
    sub(/.* /, "", out)
    print out
  }'
}
names <"$work/reached.symbols" | sort -u >"$work/reached"

# Every function of the game's floors with external linkage, and the source file defining it: an
# archive member "libvarneld_X.a:file.cpp.o" is X/file.cpp.
nm -A --defined-only --no-demangle "${objects[@]}" 2>/dev/null | awk 'NF >= 2 && $(NF-1) ~ /^[TW]$/ && $NF !~ /^_ZN?K?(St|9__gnu_cxx)/ {
    where = $1
    if (match(where, /libvarneld_[a-z]+\.a:[^:]+\.o/)) {
      where = substr(where, RSTART + 11, RLENGTH - 13); sub(/\.a:/, "/", where)
    } else if (match(where, /app\/CMakeFiles\/varneld_[a-z]+\.dir\/[^:]+\.o/)) {
      where = substr(where, RSTART, RLENGTH - 2); sub(/CMakeFiles\/varneld_[a-z]+\.dir\//, "", where)
    }
    print $NF > "'"$work"'/symbols"; print where
  }' >"$work/files"
names <"$work/symbols" | paste - "$work/files" | sort -u >"$work/defined"

# The marks (what tests alone use, in a header's "Test hooks", needs none).
git ls-files -- core graphics effects game app | grep -E '\.(h|cpp)$' | xargs awk -f scripts/uncalled_marks.awk >"$work/marks"

awk -F '\t' '
  FILENAME ~ /reached$/ { reached[$1] = 1; next }
  FILENAME ~ /marks$/ {
    if ($2 == "*") file[$1] = 1
    else if ($2 == "hook") hook[$3] = 1
    else { marked[$2] = 1; at[$2] = $1 }
    next
  }
  {
    header = $2; sub(/\.cpp$/, ".h", header)
    if ($1 in reached) {
      if ($1 in marked) { print at[$1] ": " $1 " is marked as called by nothing in the game, but the game reaches it"; bad = 1 }
      if ($2 in file || header in file) { print $2 ": its opening comment says nothing in the game calls it, but the game reaches " $1; bad = 1 }
    } else if (!($1 in marked) && !($1 in hook) && !($2 in file) && !(header in file)) {
      print $2 ": " $1 " is never reached by the game, but its declaration does not say so"; bad = 1
    }
  }
  END { exit bad }' "$work/reached" "$work/marks" "$work/defined"
