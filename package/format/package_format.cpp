#include "package/format/package_format.h"

#include <string.h>

PackageEntry DecodeEntry(const unsigned char bytes[kEntrySize]) {
    PackageEntry entry;
    entry.offset = ReadLE32(bytes);
    entry.compressedLength = ReadLE32(bytes + 4);
    entry.uncompressedLength = ReadLE32(bytes + 8);
    entry.reserved = ReadLE32(bytes + 12);
    memcpy(entry.name, bytes + 16, kNameSize);
    return entry;
}

void EncodeEntry(const PackageEntry& entry, unsigned char bytes[kEntrySize]) {
    WriteLE32(bytes, entry.offset);
    WriteLE32(bytes + 4, entry.compressedLength);
    WriteLE32(bytes + 8, entry.uncompressedLength);
    WriteLE32(bytes + 12, entry.reserved);
    memcpy(bytes + 16, entry.name, kNameSize);
}
