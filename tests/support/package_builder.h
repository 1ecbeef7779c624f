// Installer files for tests: a stub and members laid out as the packer lays them, with every
// field open to change afterwards, so one test can make exactly the fault it is about.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/format/package_format.h"

typedef std::vector<unsigned char> Bytes;

struct TestMember {
    std::string name;
    Bytes data;
    // Stored in place of data's zlib stream when not empty; data still gives the record's length.
    Bytes stream = {};
};

struct TestPackage {
    Bytes bytes;
    // Where record i of the directory starts (0 is the stub's record).
    std::vector<size_t> recordAt;

    PackageEntry Record(size_t i) const;
    void SetRecord(size_t i, const PackageEntry& entry);
    // Recomputes the trailer's CRC-32 over everything before it.
    void FixCrc();
};

Bytes Compress(const Bytes& data);
Bytes TextBytes(const std::string& text);

// stub, then the members' zlib streams, the directory and a valid trailer.
TestPackage BuildPackage(const Bytes& stub, const std::vector<TestMember>& members);

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool PathExists(const std::string& path);
