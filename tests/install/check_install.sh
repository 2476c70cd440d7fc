#!/usr/bin/env bash
# cmake --install into a scratch prefix puts exactly the listed files there,
# the links resolve, the installed man pages read without a warning and the
# installed programs run from the prefix.
#   check_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
list=$source_dir/tests/install/installed_files.txt
. "$source_dir/tests/install/list_tree.sh"

scratch=$(mktemp -d -t qlx-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
unset DESTDIR

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; echo "FAIL: cmake --install failed"; exit 1; }

if ! diff -u <(expected_files "$list") <(list_tree "$prefix") >"$scratch/diff"; then
  cat "$scratch/diff"
  echo "FAIL: the installed files differ from $list (- expected, + installed)"
  exit 1
fi

# A second install over the first (an upgrade in place) leaves the same tree.
cmake --install "$build" --prefix "$prefix" >/dev/null
diff -u <(expected_files "$list") <(list_tree "$prefix") ||
  { echo "FAIL: installing twice changed the tree"; exit 1; }

fail=0
while read -r link; do
  [ -e "$link" ] || { echo "FAIL: dangling link $link"; fail=1; }
done < <(find "$prefix" -type l)

# man finds the pages by name under the prefix, qlxtest-cn's being qlxtest's.
for page in qlxtest qlxtest-cn keydemo keypad-sim qlxrun; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -M "$prefix/share/man" "$page" 2>"$scratch/err") ||
    { echo "FAIL: man $page: $(cat "$scratch/err")"; fail=1; continue; }
  [ -s "$scratch/err" ] && { echo "FAIL: man $page warns:"; cat "$scratch/err"; fail=1; }
  name=${page%-cn}
  grep -q "^NAME" <<<"$out" && grep -qi "^ *$name" <<<"$(sed -n '/^NAME/,/^[A-Z]/p' <<<"$out")" ||
    { echo "FAIL: man $page does not show the page of $name"; fail=1; }
done

cmp -s "$prefix/share/doc/qlxtest/README.md" "$source_dir/README.md" ||
  { echo "FAIL: the installed README is not the project's"; fail=1; }

# The programs run from the prefix (keypad-sim --help needs no keys file).
"$prefix/bin/keypad-sim" --help >"$scratch/help" 2>&1 && grep -q keypad-sim "$scratch/help" ||
  { echo "FAIL: installed keypad-sim --help:"; cat "$scratch/help"; fail=1; }

[ "$fail" = 0 ] && echo "installed files: $(grep -vc '^#' "$list"), as listed"
exit "$fail"
