#pragma once

#include <stdint.h>

#include "common/windows_api.h"

// What the user is told about an installer file that can't be trusted.
extern const char kDamagedPackageMessage[];
// And about one whose path is too long to be opened: a MAX_PATH buffer can't hold it.
extern const char kLongOwnPathMessage[];

// The installer's own file, seen whole in one read-only view, and where its package ends in it:
// the end of the file, or the start of its signature when it was code-signed (package_span.h).
struct OpenPackage {
    const unsigned char* view; // null when the check failed
    uint32_t end;
    HANDLE mapping; // the view's
};

// Maps the running executable and checks the CRC-32 of its package. Gives the open package when
// it matches; otherwise shows "An error has been detected in the install file!" through
// ShowError, closes what it opened and gives a package whose view is null. A file shorter than
// four bytes, a file of 2 GiB or more, a signature that is not the one a signer appends or a file
// that can't be mapped all count as a failed check; a path that doesn't fit in MAX_PATH is told
// with kLongOwnPathMessage instead, and a file that can't be opened by its name and the cause.
OpenPackage VerifyPackage();

// Closes what VerifyPackage opened.
void ClosePackage(OpenPackage package);
