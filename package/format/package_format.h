// The installer file: the stub followed by its package, read from the package's end backwards.
// That end is the end of the file, or in a code-signed file the start of its signature (see
// package_span.h).
//
//   offset 0 +---------------------------+ <-+
//            | stub (the installer exe)  |   |
//   stub end +---------------------------+   |
//            | member data: one zlib     |   |
//            | stream per member, back   |   |
//            | to back, directory order  |   |  CRC-32 (zlib's crc32, start 0)
//            +---------------------------+   |  over every byte up to here
//            | directory: 48-byte        |   |
//            | PackageEntry records in   |   |
//            | data order, the stub's    |   |
//            | record (offset 0) first   |   |
//    end - 8 +---------------------------+   |
//            | reserved (u32, 0)         |   |
//    end - 4 +---------------------------+ <-+
//            | crc (u32)                 |
//        end +---------------------------+
//
// Record k (k = 1, 2, ...) starts 8 + 48 * k bytes before the end (directory_walk.h); the walk
// stops at the record whose offset is 0. Nothing stores the record count or where the directory
// starts. All integers are unsigned 32-bit little-endian; the whole file stays below 2 GiB.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kEntrySize = 48;
constexpr size_t kTrailerSize = 8;
constexpr size_t kNameSize = 32;
constexpr uint32_t kMaxFileSize = 0x7fffffffu;
constexpr const char* kStubRecordName = "setup.exe";

// One directory record. name is the installed file's bare name; a stored record ends it with a
// NUL within its 32 bytes, but a hostile one may not, so readers check before using it as text.
struct PackageEntry {
    uint32_t offset;
    uint32_t compressedLength;
    uint32_t uncompressedLength;
    uint32_t reserved;
    char name[kNameSize];
};

struct PackageTrailer {
    uint32_t reserved;
    uint32_t crc;
};

inline uint32_t ReadLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t ReadLE16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}

inline void WriteLE32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

PackageEntry DecodeEntry(const unsigned char bytes[kEntrySize]);
void EncodeEntry(const PackageEntry& entry, unsigned char bytes[kEntrySize]);

// Position of record k (from 1) counted back from the end of the package.
inline uint64_t EntryDistanceFromEnd(uint64_t k) {
    return kTrailerSize + kEntrySize * k;
}
