// The walk of a package's directory, the one rule by which the installer, the packer and the
// benchmark read it: from the package's end backwards, record k (k = 1, 2, ...) begins
// 8 + 48 k bytes before that end, and the stub's record, the one of offset 0, ends the walk.
#pragma once

#include <stdint.h>

#include "package/format/package_format.h"

struct DirectoryWalk {
    uint64_t packageEnd;
    uint64_t recordsRead = 0;
    uint64_t recordAt = 0; // where the record read last begins
};

enum class WalkStep {
    kMember,     // a member's record, to be extracted before the next is read
    kStubRecord, // the record of offset 0: the walk has ended
    kNoEnd,      // the next record would begin in front of the file: no record of offset 0
    kUnreadable, // the source could not give the record
};

// Reads the 48 bytes at position of source into bytes; false when it can't.
typedef bool (*RecordReader)(void* source, uint64_t position, unsigned char* bytes);

// Reads the walk's next record into *entry.
WalkStep NextRecord(DirectoryWalk* walk, RecordReader read, void* source, PackageEntry* entry);

// The same over a file held whole in memory, whose package ends no farther than its end.
WalkStep NextRecord(DirectoryWalk* walk, const unsigned char* file, PackageEntry* entry);
