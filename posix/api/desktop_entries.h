// The Linux desktop's entries for the shell's links. A link saved in the Start Menu or on the
// Desktop gets the XDG entries Wine's menu builder would write for it (posix/shell/): this is
// the call that takes them away again.
#pragma once

#include "posix/api/win_types.h"

// Removes the desktop entries, menu files and icons made for the link at linkPath (a Windows
// path) to target in this prefix, whether this layer or Wine's menu builder wrote them; an entry
// for anything else stays, and so does every folder or shared file something else still uses.
void RemoveLinkDesktopEntries(LPCSTR linkPath, LPCSTR target);
