# shellcheck shell=bash
# Sourced by the Wine test scripts: a Wine that stays inside the test's own folders.
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko prompt, and no menu entries written into the home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADER WINESERVER
