#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "package/verify_package.h"

// Walks the package directory from the package's end backwards and extracts every member into
// installDir, the last record first, until the record of offset 0; then closes the package.
// Returns only when every member has been written: any failure shows its message through
// ShowError and ends the process with exit code 1.
void ExtractAll(OpenPackage package, const char* installDir);

// VerifyPackage, then ExtractAll into installDir when the check passed: the driver's two package
// steps without the dialogs between them, for the tools and tests that run an installation bare.
// False, the message shown, when the check failed.
bool VerifyAndExtractAll(const char* installDir);

// Reads the member, one zlib stream of compressedLength bytes at offset that must inflate to
// exactly uncompressedLength bytes, and queues it to be inflated and become the file at outputPath
// (see extraction_queue.h and member_file.h) while the next members are read. A failure, of this
// member or of one queued before it, shows "Error creating  %s" (a file can't be created) or
// "ERROR decompressing %s" and ends the process with exit code 1, either here or in a later
// ExtractEntry or in ExtractAll, which returns only once every member is on disk.
void ExtractEntry(FILE* package, const char* outputPath, uint32_t offset,
                  uint32_t uncompressedLength, uint32_t compressedLength);
