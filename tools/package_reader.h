// Reading an installer file as the installer walks it, for listing, checking and inspection.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "package/format/package_format.h"

struct PackageView {
    std::vector<unsigned char> bytes;
    // Where the package ends: the file's end, or the start of its signature (package_span.h).
    uint64_t packageEnd = 0;
    uint32_t signatureSize = 0; // the certificate table's, 0 when the file is not signed
    std::string layoutProblem;  // why the file can't hold a package, or empty
    bool crcMatches = false;
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;
    // Records in walk order: the last record of the directory first, up to (not including) the
    // stub's record.
    std::vector<PackageEntry> members;
    // Where the stub's record was found; false when the walk reached the file's start without it.
    bool foundStubRecord = false;
    PackageEntry stubRecord = {};
    uint64_t directoryStart = 0;
};

// Reads path whole, finds its package as the installer does and walks its directory. False, with
// error set, only when the file can't be read or is too short to hold a trailer; every other
// fault is left to CheckPackage.
bool ReadPackage(const std::string& path, PackageView* view, std::string* error);

// Why the installer would refuse to run view (its signature's layout, its CRC-32), or empty.
std::string IntegrityProblem(const PackageView& view);

// Every rule of the layout that view breaks, one line each (empty when all hold). With
// inflateMembers, also that each member inflates to exactly its length.
std::vector<std::string> CheckPackage(const PackageView& view, bool inflateMembers);

// Receives inflated data a piece at a time; false stops the inflation.
using ChunkSink = std::function<bool(const unsigned char* data, size_t size)>;

// Inflates one member into sink (which may be empty, to check only); false with problem set when
// it does not give exactly its length of one complete stream, or sink refused a piece.
bool InflateMember(const PackageView& view, const PackageEntry& entry, const ChunkSink& sink,
                   std::string* problem);

// The record's name as text: up to its NUL, controls shown as '?'.
std::string EntryName(const PackageEntry& entry);
