#!/usr/bin/env bash
# lintian on the Debian package: not one error or warning, and none of the
# hardening tags (lintian counts those as information only, but the
# programs are built fortified and bound at start, and must stay so).
# Skipped (exit 77) only where lintian is not installed.
#   check_lintian.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (the Debian package lintian, listed in scripts/packages)"
  exit 77
fi
. "$source_dir/tests/install/make_package.sh"

scratch=$(mktemp -d -t qlx-lintian.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
make_package "$build" "$scratch/out"
echo "package: $(basename "$deb")"

# --display-info shows the hardening tags; lintian itself fails only when it
# cannot check the package, the tags are judged below.
status=0
report=$(lintian --display-info --fail-on none "$deb" 2>&1) || status=$?
printf '%s\n' "$report"
[ "$status" = 0 ] || { echo "FAIL: lintian ended with status $status"; exit 1; }
bad=$(grep -E '^[EW]: |^I: [^ ]+ hardening-' <<<"$report" || true)
if [ -n "$bad" ]; then
  echo "FAIL: lintian reports:"
  printf '%s\n' "$bad"
  exit 1
fi
echo "lintian: no error, no warning, no hardening tag"
