#!/usr/bin/env bash
# --help, the man page and the bash completion say the same: every option
# that a program's --help names is an entry of its page's OPTIONS section,
# every option that section has is in --help, and every long option of
# --help is offered when "--" is completed.  qlxtest-cn shares qlxtest's
# page.
#   check_help.sh BIN_DIR BUILT_PAGES_DIR COMPLETION_FILE
set -euo pipefail
bin=$1
pages=$2
completion=$3
fail=0

# The options a text names, one a line: -x and --long (an "=..." cut off).
options_of() { grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]*//' | sort -u; }

# The options of the page's OPTIONS section, from the entry lines that
# follow .TP, with roff's \- read as -.
page_options() {
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$1" | awk 'prev == ".TP" { print } { prev = $0 }' |
    sed 's/\\-/-/g' | options_of
}

# What the completion offers for "PROGRAM --", blank-separated.
completed() {
  PROG=$1 FILE=$completion bash --norc --noprofile -i -c '
    . "$FILE"
    spec=$(complete -p "$PROG")
    fn=${spec#*-F }
    fn=${fn%% *}
    COMP_LINE="$PROG --"
    COMP_POINT=${#COMP_LINE}
    COMP_WORDS=("$PROG" "--")
    COMP_CWORD=1
    COMPREPLY=()
    "$fn" "$PROG" "--" "$PROG"
    printf "%s\n" "${COMPREPLY[@]}"' 2>/dev/null </dev/null
}

for program in qlxtest qlxtest-cn keydemo keypad-sim; do
  page=$pages/${program%-cn}.1
  help=$("$bin/$program" --help | options_of)
  [ -n "$help" ] || { echo "FAIL: $program --help names no option"; fail=1; continue; }
  documented=$(page_options "$page")
  offered=$(completed "$program")
  before=$fail
  fail=0
  for o in $help; do
    grep -qxF -- "$o" <<<"$documented" ||
      { echo "FAIL: $program --help names $o, which is no entry of OPTIONS in $(basename "$page")"; fail=1; }
    if [[ $o == --* ]]; then
      grep -qxF -- "$o" <<<"$offered" ||
        { echo "FAIL: $program --help names $o, which the completion of '$program --' does not offer"; fail=1; }
    fi
  done
  for o in $documented; do
    grep -qxF -- "$o" <<<"$help" ||
      { echo "FAIL: $(basename "$page") has an entry for $o, which $program --help does not name"; fail=1; }
  done
  [ "$fail" = 0 ] && echo "ok   $program: $(echo $help) in --help, the page and the completion"
  ((fail |= before)) || true
done
exit "$fail"
