#!/usr/bin/env bash
# Builds the POSIX installer and runs the sample installer in this terminal, installing into a
# throw-away Windows-style machine (a Wine-style prefix) in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh
cmake --preset posix >/dev/null
cmake --build --preset posix
prefix="$PWD/build/posix/demo-prefix"
rm -rf "$prefix"
status=0
WINEPREFIX="$prefix" build/posix/Trawlix-Setup || status=$?
echo "Trawlix-Setup ended with exit code $status; the machine is $prefix"
echo "Files on the machine:"
find "$prefix/drive_c" -type f | sort
if [ -f "$prefix/system.reg" ]; then
  echo "The uninstall entry in $prefix/system.reg:"
  grep -A4 -F 'Uninstall\\Trawlix]' "$prefix/system.reg"
fi
