#!/bin/bash
# Takes pictures of the installer's five dialogs, the sample application's window and the
# uninstaller's two dialogs as Wine draws them under Xvfb, into docs/screenshots/ as PNG files.
# Needs a finished Windows build, xvfb-run, ImageMagick and Wine's fonts (fonts-wine).
#   tests/wine/screenshots.sh [BUILD_DIR]     (default: build/windows)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$source/build/windows}" && pwd)
out=$source/docs/screenshots

if [ -z "${TRAWLIX_IN_XVFB:-}" ]; then
    exec env TRAWLIX_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

source "$here/wine_env.sh"
work=$(mktemp -d)
trap 'WINEPREFIX=$work/template/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
"$here/make_template.sh" "$work/template" >/dev/null 2>&1
export HOME=$work/template/home WINEPREFIX=$work/template/prefix
# Real drawing on the X server, and captions drawn by Wine itself since no window manager runs.
wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wineserver -w
# An existing install folder, so that the replace question comes up too.
mkdir -p "$WINEPREFIX/drive_c/Trawlix"

driver() { wine "$build/dialog_driver.exe" "$@"; }

# Waits for the dialog, then saves the part of the screen that it covers.
snap() {
    local name=$1 geometry
    geometry=$(driver "dialog=$name" | sed -n 's/^  at (\(-*[0-9]*\), \(-*[0-9]*\)) size \([0-9]*\) x \([0-9]*\) .*/\3x\4+\1+\2/p')
    sleep 0.5
    import -window root -crop "$geometry" +repage "$out/$name.png"
    echo "$out/$name.png ($geometry)"
}

mkdir -p "$out"
wine "$build/Trawlix-Setup.exe" &
installer=$!
snap license
driver dialog=license ends=1 >/dev/null
snap options
driver dialog=options press=1004 >/dev/null
snap help
driver dialog=help ends=1 dialog=options ends=1 >/dev/null
snap replace
driver dialog=replace ends=1 >/dev/null
snap complete
driver dialog=complete ends=1 >/dev/null
wait "$installer"
wineserver -w
# The sample application, then the uninstaller with a file of the user's left in the folder.
(cd "$WINEPREFIX/drive_c/Trawlix" && exec wine trawlix.exe) &
snap sample_application
driver dialog=sample_application ends=1 >/dev/null
echo "the user's own notes" >"$WINEPREFIX/drive_c/Trawlix/notes.txt"
wine uninstaller --remove Trawlix &
snap confirm_removal
driver dialog=confirm_removal ends=1 >/dev/null
snap removal_done
driver dialog=removal_done ends=1 >/dev/null
wineserver -w
