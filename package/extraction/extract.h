#pragma once

#include <stdint.h>

#include "package/extraction/verify_package.h"

// Walks the package directory from the package's end backwards and extracts every member into
// installDir, the last record first, until the record of offset 0; then closes the package.
// Each member, one zlib stream that must inflate to exactly its length, is queued to be inflated
// and written (extraction_queue.h) while the next records are read; once all are written, the
// record of what was (install_record.h) joins them. Returns only when that is written: any failure,
// "Error creating  %s" (a file can't be created) or "ERROR decompressing %s", is shown through
// ShowError and ends the process with exit code 1. Gives the bytes of all members together.
uint64_t ExtractAll(OpenPackage package, const char* installDir);

// VerifyPackage, then ExtractAll into installDir when the check passed: the driver's two package
// steps without the dialogs between them, for the tools and tests that run an installation bare.
// False, the message shown, when the check failed.
bool VerifyAndExtractAll(const char* installDir);
