#!/usr/bin/env bash
# The Debian package: cpack -G DEB builds it from the build folder, its
# control fields are those of the project (section comm, dependencies found
# by dpkg-shlibdeps, version and maintainer from the changelog's top entry),
# dpkg-deb -c lists exactly the installed files under /usr, and the programs
# extracted with dpkg -x run and tell their versions, which the package's
# version, its changelog and the man pages' footers name.
#   check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
. "$source_dir/tests/install/list_tree.sh"
. "$source_dir/tests/install/make_package.sh"

scratch=$(mktemp -d -t qlx-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail=0

make_package "$build" "$scratch/out"
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
changelog=$source_dir/dist/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
maintainer=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "qlxtest_${version}_${arch}.deb" ] || { echo "FAIL: file name $(basename "$deb")"; fail=1; }
check_field() {
  local got
  got=$(field "$1")
  [[ $got =~ $2 ]] || { echo "FAIL: field $1 is \"$got\", wanted /$2/"; fail=1; }
}
check_field Package '^qlxtest$'
check_field Version "^${version//./\\.}$"
check_field Architecture "^${arch}$"
check_field Section '^comm$'
check_field Priority '^optional$'
check_field Maintainer '^[^<>]+ <[^@ ]+@[^> ]+>$'
[ "$(field Maintainer)" = "$maintainer" ] || { echo "FAIL: Maintainer is not the changelog's $maintainer"; fail=1; }
check_field Description 'serial-port test terminal'
# Found by dpkg-shlibdeps from the programs' libraries, with versions.
check_field Depends 'libc6 \(>= [0-9]'
check_field Depends 'libncursesw6 \(>= [0-9]'
echo "Depends: $(field Depends)"

# dpkg-deb -c: "-rwxr-xr-x root/root 1234 2026-12-31 10:00 ./usr/bin/qlxtest"
mode_of() {
  local p=$1 m=0 i
  for i in 1 4 7; do
    local d=0
    [ "${p:i:1}" = r ] && d=$((d + 4))
    [ "${p:i+1:1}" = w ] && d=$((d + 2))
    [ "${p:i+2:1}" = x ] && d=$((d + 1))
    m=$((m * 10 + d))
  done
  echo "$m"
}
listed=$(dpkg-deb -c "$deb" | while read -r perms owner _size _date _time path rest; do
  [ "$owner" = root/root ] || echo "owner $owner $path"
  case $perms in
    d*) ;;
    l*) echo "link ${path#./} ${rest}" ;;
    *) echo "$(mode_of "$perms") ${path#./}" ;;
  esac
done | LC_ALL=C sort -k2)
if ! diff -u <(expected_files "$source_dir/tests/install/installed_files.txt" usr/) - <<<"$listed" >"$scratch/diff"; then
  cat "$scratch/diff"; echo "FAIL: dpkg-deb -c differs from installed_files.txt (- expected, + in package)"; fail=1
fi

# Unpacked, each program runs from its folder.  Without a terminal (setsid)
# and with no wire, so nothing is opened; in a scratch working directory, so
# no settings or hot key file lands anywhere else.
dpkg -x "$deb" "$scratch/root"
mkdir "$scratch/cwd"
run() {
  local want=$1
  shift
  local out status=0
  out=$(cd "$scratch/cwd" && env -u KEYDEMO_KEYS HOME="$scratch/home" XDG_CONFIG_HOME= QLX_COM1=none QLX_COM2=none \
        timeout -k 5 10 setsid -w "$@" </dev/null 2>&1) || status=$?
  printf '$ %s\n%s\n(exit status %d)\n' "${*#"$scratch/root"}" "$out" "$status"
  run_out=$out
  if [ "$status" != 0 ]; then
    echo "FAIL: exit status $status"; fail=1
  elif ! grep -q -- "$want" <<<"$out"; then
    echo "FAIL: the output does not hold \"$want\""; fail=1
  fi
}
bin=$scratch/root/usr/bin
run "1\.20" "$bin/qlxtest" --version
run "1\.10" "$bin/qlxtest-cn" --version
run "1\.0" "$bin/keydemo" --version
run "Usage: keypad-sim" "$bin/keypad-sim" --help
run "qlxrun 1\.0" "$bin/qlxrun" --version
# Every option that a program's --help names is described in its man page.
for p in qlxtest keydemo keypad-sim qlxrun; do
  run "" "$bin/$p" --help
  page=$(gzip -dc "$scratch/root/usr/share/man/man1/$p.1.gz" | sed -n '/^\.SH OPTIONS/,/^\.SH /p')
  for o in $(grep -oE -- '--[a-z0-9][a-z0-9-]*' <<<"$run_out" | sort -u); do
    grep -qF -- "${o//-/\\-}" <<<"$page" || { echo "FAIL: $p --help names $o, its man page's OPTIONS do not"; fail=1; }
  done
done
# Stripped: no symbol table left in the shipped programs.
for path in "$bin"/*; do
  if readelf -S "$path" | grep -q '\.symtab'; then echo "FAIL: $(basename "$path") is not stripped"; fail=1; fi
done

# The changelog and copyright as Debian keeps them: the changelog gzip'ed
# (the source's bytes), the copyright file in the machine-readable format
# with the project as the holder.
doc=$scratch/root/usr/share/doc/qlxtest
if ! gzip -dc <"$doc/changelog.Debian.gz" | cmp -s - "$changelog"; then
  echo "FAIL: changelog.Debian.gz is not dist/debian/changelog"; fail=1
fi
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" ||
  { echo "FAIL: copyright is not in the machine-readable format"; fail=1; }
grep -q '^Copyright: .*qlx developers$' "$doc/copyright" || { echo "FAIL: copyright names no holder"; fail=1; }

# Which programs are inside: the package's version is qlxtest's version and
# a revision; the changelog's top entry names every program, with the
# version it prints; each man page's footer names the versions of the
# programs it describes, or the package's version for one that has none.
changes=$(dpkg-parsechangelog -l "$changelog" -S Changes)
footer_of() {  # the footer field of a page's .TH line
  gzip -dc <"$1" | sed -n 's/^\.TH [^ ]* [^ ]* [^ ]* "\([^"]*\)".*/\1/p'
}
for path in "$bin"/*; do
  p=$(basename "$path")
  grep -qE -- "(^|[^a-z-])$p([^a-z-]|$)" <<<"$changes" ||
    { echo "FAIL: the changelog's top entry does not name $p"; fail=1; }
  page=$scratch/root/usr/share/man/man1/$p.1.gz
  [ -e "$page" ] || { echo "FAIL: $p has no man page"; fail=1; continue; }
  footer=$(footer_of "$page")
  echo "$p: man page footer \"$footer\""
  if printed=$(cd "$scratch/cwd" && QLX_COM1=none QLX_COM2=none timeout 10 setsid -w "$path" --version </dev/null 2>/dev/null) &&
     [[ $printed =~ ^$p\ ([0-9][0-9.]*)$ ]]; then
    named="$p ${BASH_REMATCH[1]}"
    grep -qF -- "$named" <<<"$changes" || { echo "FAIL: the changelog's top entry does not name $named"; fail=1; }
    grep -qF -- "$named" <<<"$footer" || { echo "FAIL: $p's man page footer does not name $named"; fail=1; }
  else
    grep -qF -- "$version" <<<"$footer" ||
      { echo "FAIL: $p has no version of its own and its man page footer does not name the package's $version"; fail=1; }
  fi
done
qlxtest_version=$(cd "$scratch/cwd" && QLX_COM1=none QLX_COM2=none timeout 10 setsid -w "$bin/qlxtest" --version </dev/null)
[ "${version%-*}" = "${qlxtest_version#qlxtest }" ] ||
  { echo "FAIL: package version $version, but $qlxtest_version inside"; fail=1; }

[ "$fail" = 0 ] && echo "package checked"
exit "$fail"
