// Member names come from the package, so they are outside input: only a bare Windows file name
// may become a file, and it must name a file inside the install directory and nowhere else.
#pragma once

#include "package/format/package_format.h"

// True when field holds a NUL within its 32 bytes and the text before it is a valid Windows file
// name (common/windows_names.h: so no \ / or :) without a DEL character.
bool IsSafeMemberName(const char field[kNameSize]);

// The field as printable text for a message: at most 32 characters, controls shown as '?'.
void PrintableMemberName(const char field[kNameSize], char out[kNameSize + 1]);
