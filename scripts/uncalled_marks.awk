# Prints "file<TAB>qualified name" for each declaration a mark covers, "file<TAB>*" for a file
# whose opening comment carries the mark, and "file<TAB>hook<TAB>qualified name" for each
# declaration of a header's "Test hooks" section.
FNR == 1 { depth = 0; block = ""; mode = ""; opening = 1; hooks = 0 }
{
  line = $0
  if (line ~ /^\/\/ Test hooks/) hooks = 1
  if (match(line, /^[ \t]*\/\//)) {
    text = line; sub(/^[ \t]*\/\/ ?/, "", text)
    block = block " " text
    if (mode == "these") mode = ""
    next
  }
  if (opening) {
    opening = 0
    if (tolower(block) ~ /nothing in the game calls/) print FILENAME "\t*"
  }
  b = tolower(block); block = ""
  if (b ~ /nothing in the game calls (it|these|them)[.;,:]/) mode = (b ~ /calls it/ ? "it" : "these")
  if (line ~ /^[ \t]*$/ || line ~ /^[ \t]*(public|private|protected):/) { if (mode == "these") mode = ""; }
  # Class scopes by their braces' indentation.
  if (match(line, /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*/) && line !~ /;[ \t]*$/) {
    name = substr(line, RSTART, RLENGTH); sub(/^[ \t]*(class|struct)[ \t]+/, "", name)
    indent = line; sub(/[^ \t].*/, "", indent)
    scope[++depth] = name; scopeIndent[depth] = indent
    if (mode == "it") mode = ""
    next
  }
  if (depth > 0 && line ~ /^[ \t]*};/) {
    indent = line; sub(/[^ \t].*/, "", indent)
    if (indent == scopeIndent[depth]) { --depth; mode = ""; next }
  }
  if (mode == "" && !hooks) next
  if (match(line, /(~?[A-Za-z_][A-Za-z0-9_]*|operator[^(]*)[ \t]*\(/)) {
    fn = substr(line, RSTART, RLENGTH); sub(/[ \t]*\($/, "", fn)
    if (fn ~ /^(if|for|while|switch|return|sizeof|decltype|alignof)$/) next
    q = ""
    for (i = 1; i <= depth; ++i) q = q scope[i] "::"
    if (mode == "") { print FILENAME "\thook\t" q fn; next }
    print FILENAME "\t" q fn
    if (mode == "it") mode = ""
  } else if (mode == "it") {
    mode = ""  # the mark was on something else than a function
  }
}
