#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// The longest name extraction writes into the install directory: a member's name is at most 31
// characters, and a member that replaces a file is first written under a name of 32.
constexpr size_t kLongestNameInInstallDir = 32;

// Walks the package directory from the end of the file backwards and extracts every member into
// installDir, the last record first, until the record of offset 0; then closes the package.
// Returns only when every member has been written: any failure shows its message through
// ShowError and ends the process with exit code 1.
void ExtractAll(FILE* package, const char* installDir);

// Creates outputPath and fills it with the member's inflated data, which must be exactly
// uncompressedLength bytes of one complete zlib stream of compressedLength bytes at offset.
// A file that was there is replaced only once the member is whole: the data are written beside
// it and then take its place, so a failing member leaves it as it was (and a new file empty).
// Returns only on success; a failure shows "Error creating  %s" (the file can't be created) or
// "ERROR decompressing %s" and ends the process with exit code 1.
void ExtractEntry(FILE* package, const char* outputPath, uint32_t offset,
                  uint32_t uncompressedLength, uint32_t compressedLength);
