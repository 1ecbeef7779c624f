// The XDG entries for a shell link, as Wine 8's menu builder writes them, so that a program
// installed on this machine shows in the Linux desktop's menu and on its desktop as it would
// under Wine:
//   $XDG_DATA_HOME/applications/wine/<path under the Start Menu>.desktop, launching the link
//       through wine in this prefix, with the menu files that place it
//       ($XDG_CONFIG_HOME/menus/applications-merged/wine-<path with dashes>.menu) and the
//       folders' $XDG_DATA_HOME/desktop-directories/wine-<...>.directory;
//   <the Desktop folder>/<link name>.desktop (mode 0755), launching the target itself, when the
//       prefix's Desktop is a symbolic link into the user's own folders, as Wine makes it;
//   $XDG_DATA_HOME/icons/hicolor/<W>x<H>/apps/<id>.png, the target program's icon.
// Nothing is written on a machine without a graphical session: none of DISPLAY,
// WAYLAND_DISPLAY and XDG_CURRENT_DESKTOP set (a server, a container, a test), or no home to
// find the XDG folders from. A file is never written through a link nor over one that is not an
// entry for the same link in the same prefix.
#pragma once

#include "posix/internal_header.h"

#include <string>

// Writes the entries for the link just saved at linkPath (a Windows path in UTF-8) to target
// (a Windows path in the ANSI code page). An entry that can't be written is left out: the link
// is made whatever the desktop's folders allow.
void WriteLinkDesktopEntries(const std::string& linkPath, const std::string& target,
                             const std::u16string& description);
