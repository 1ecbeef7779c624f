#pragma once

#include <stddef.h>
#include <stdint.h>

// The longest name extraction writes into the install directory: a member's name is at most 31
// characters, and a member that replaces a file is first written under a name of 32.
constexpr size_t kLongestNameInInstallDir = 32;

enum class MemberFileResult {
    kWritten,
    kNotCreated, // the file could not be created (or, when it exists, opened for writing)
    kNotWritten, // the member did not inflate, or its data did not all reach the disk
};

// Gives one member its file at outputPath, in the install directory. The file is created first;
// when inflated is false that is all, and the result is kNotWritten. Otherwise the length bytes of
// data go out in one write. A new file is created as new, so nothing that exists is opened or
// followed. An entry of that name is replaced only once the member is whole: a file that can be
// opened for writing, or a link (never followed; anything else is kNotCreated); the data are
// written beside it under a name of this run's own and then take its place, so a failing member
// leaves it as it was (and a new file empty, or as far as it was written).
MemberFileResult WriteMemberFile(const char* outputPath, const unsigned char* data, uint32_t length,
                                 bool inflated);
