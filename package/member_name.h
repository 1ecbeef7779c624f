// Member names come from the package, so they are outside input: only a bare Windows file name
// may become a file, and it must name a file inside the install directory and nowhere else.
#pragma once

#include "package/package_format.h"

// True when field holds a NUL within its 32 bytes and the text before it is a bare file name:
// not empty, no \ / : or other character Windows refuses (<>"|?* and controls), not . or ..,
// not ending in a dot or blank, and not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// with or without an extension), in any letter case.
bool IsSafeMemberName(const char field[kNameSize]);

// The field as printable text for a message: at most 32 characters, controls shown as '?'.
void PrintableMemberName(const char field[kNameSize], char out[kNameSize + 1]);
