# make_package BUILD_DIR OUT_DIR: the Debian package made by cpack from the
# build folder into OUT_DIR (a folder of its own, so a package made by
# scripts/package in the build folder stays as it is); its path in $deb.
# Fails the check (exit 1) with cpack's log when no single .deb comes out.
make_package() {
  local build=$1 out=$2
  if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1; then
    cat "$out.log"; echo "FAIL: cpack -G DEB failed"; exit 1
  fi
  local debs=("$out"/*.deb)
  [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { ls -l "$out"; echo "FAIL: not one .deb made"; exit 1; }
  deb=${debs[0]}
}
