#!/usr/bin/env bash
# The man pages as the build made them: groff and man read each without a
# single warning, each has the sections a reader looks for, and every
# environment variable the programs read is described.
#   check_man.sh SOURCE_DIR BUILT_PAGES_DIR
set -euo pipefail
source_dir=$1
pages=$2
export LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat
fail=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT

sections=("NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "ENVIRONMENT" "FILES" "EXIT STATUS" "EXAMPLES" "SEE ALSO")
for page in qlxtest keydemo keypad-sim qlxrun; do
  file=$pages/$page.1
  [ -f "$file" ] || { echo "FAIL: $file was not built"; fail=1; continue; }
  if ! groff -man -ww -z "$file" 2>"$err" || [ -s "$err" ]; then
    echo "FAIL: groff -man -ww -z $page.1:"; cat "$err"; fail=1
  fi
  if ! man --warnings -l "$file" >/dev/null 2>"$err" || [ -s "$err" ]; then
    echo "FAIL: man --warnings -l $page.1:"; cat "$err"; fail=1
  fi
  grep -q '@[A-Z_]*@' "$file" && { echo "FAIL: $page.1 keeps an unfilled @VARIABLE@"; fail=1; }
  for s in "${sections[@]}"; do
    grep -Eq "^\.SH \"?$s\"?$" "$file" || { echo "FAIL: $page.1 has no section $s"; fail=1; }
  done
done

# Every variable named in getenv("...") or user_setting_path("...") in the
# programs' sources is an entry of some page's ENVIRONMENT section.
documented=$(for page in qlxtest keydemo keypad-sim qlxrun; do
  sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$pages/$page.1"
done)
read_vars=$(grep -rhoE '(getenv|user_setting_path)\("[A-Z_][A-Z0-9_]*"' \
              "$source_dir"/platform "$source_dir"/qlxtest "$source_dir"/keydemo "$source_dir"/tools "$source_dir"/qlxrun |
            sed -E 's/.*"(.*)"/\1/' | sort -u)
[ -n "$read_vars" ] || { echo "FAIL: found no environment variable in the sources"; fail=1; }
for v in $read_vars; do
  grep -Eq "^\.B[IR]? .*\b$v\b" <<<"$documented" ||
    { echo "FAIL: $v is read by the programs but in no ENVIRONMENT section"; fail=1; }
done

[ "$fail" = 0 ] && echo "man pages clean; environment described: $(echo $read_vars)"
exit "$fail"
