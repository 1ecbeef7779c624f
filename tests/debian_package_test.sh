#!/usr/bin/env bash
# Makes the .deb of the build and has lintian check it: no error and no warning may remain.
# usage: debian_package_test.sh BUILD-DIR SCRATCH
set -euo pipefail
build=$1 scratch=$2
command -v lintian >/dev/null || { echo "skipped: lintian is not installed"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch"
(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(echo "$scratch"/*.deb)
dpkg-deb -c "$deb"
lintian --fail-on error,warning "$deb"
rm -rf "$scratch"
