#!/bin/bash
# Makes the Wine prefix that every test copies: booted once, dialogs drawn by the null graphics
# driver with Wine's own fonts, and the user's folders real folders inside the prefix instead of
# links into the home.
#   make_template.sh TEMPLATE_DIR
set -euo pipefail
here=$(dirname "$0")
source "$here/wine_env.sh"
template=$1

rm -rf "$template"
mkdir -p "$template/home"
export HOME=$template/home WINEPREFIX=$template/prefix
unset DISPLAY

wineboot -i
# Wine as Debian packages it does not find the fonts of its own data folder (fonts-wine: MS Sans
# Serif for the dialogs, Marlett for caption buttons); a prefix's own Fonts folder is searched.
if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
fi
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
wineserver -w

users=$WINEPREFIX/drive_c/users
find "$users" -type l | while read -r link; do
    rm "$link"
    mkdir "$link"
done
