#include "package/format/directory_walk.h"

#include <string.h>

namespace {

bool ReadFromMemory(void* file, uint64_t position, unsigned char* bytes) {
    memcpy(bytes, static_cast<const unsigned char*>(file) + position, kEntrySize);
    return true;
}

} // namespace

WalkStep NextRecord(DirectoryWalk* walk, RecordReader read, void* source, PackageEntry* entry) {
    uint64_t distance = EntryDistanceFromEnd(walk->recordsRead + 1);
    if (distance > walk->packageEnd)
        return WalkStep::kNoEnd;
    ++walk->recordsRead;
    walk->recordAt = walk->packageEnd - distance;
    unsigned char bytes[kEntrySize];
    if (!read(source, walk->recordAt, bytes))
        return WalkStep::kUnreadable;
    *entry = DecodeEntry(bytes);
    return entry->offset == 0 ? WalkStep::kStubRecord : WalkStep::kMember;
}

WalkStep NextRecord(DirectoryWalk* walk, const unsigned char* file, PackageEntry* entry) {
    return NextRecord(walk, ReadFromMemory, const_cast<unsigned char*>(file), entry);
}
