#!/usr/bin/env bash
# Builds the POSIX installer and runs the sample installer in this terminal, installing into a
# throw-away Windows-style machine (a Wine-style prefix) in the build folder. Its desktop entries,
# made in a graphical session, go to a throw-away XDG home there too, not into the user's menu.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh
cmake --preset posix >/dev/null
cmake --build --preset posix
prefix="$PWD/build/posix/demo-prefix"
xdg="$PWD/build/posix/demo-xdg"
rm -rf "$prefix" "$xdg"
status=0
WINEPREFIX="$prefix" XDG_DATA_HOME="$xdg/share" XDG_CONFIG_HOME="$xdg/config" \
  build/posix/Trawlix-Setup || status=$?
echo "Trawlix-Setup ended with exit code $status; the machine is $prefix"
echo "Files on the machine:"
find "$prefix/drive_c" -type f | sort
if [ -f "$prefix/system.reg" ]; then
  echo "The uninstall entry in $prefix/system.reg:"
  grep -A4 -F 'Uninstall\\Trawlix]' "$prefix/system.reg"
fi
if [ -d "$xdg" ]; then
  echo "Desktop entries (in $xdg):"
  find "$xdg" -type f | sort
fi
