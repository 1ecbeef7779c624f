#include "tests/support/package_builder.h"

#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zlib.h>

Bytes Compress(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

PackageEntry TestPackage::Record(size_t i) const {
    return DecodeEntry(&bytes[recordAt[i]]);
}

void TestPackage::SetRecord(size_t i, const PackageEntry& entry) {
    EncodeEntry(entry, &bytes[recordAt[i]]);
}

void TestPackage::FixCrc() {
    size_t covered = bytes.size() - 4;
    WriteLE32(&bytes[covered], uint32_t(crc32(0, bytes.data(), uInt(covered))));
}

TestPackage BuildPackage(const Bytes& stub, const std::vector<TestMember>& members) {
    TestPackage package;
    package.bytes = stub;
    std::vector<PackageEntry> entries;
    PackageEntry stubEntry = {0, uint32_t(stub.size()), uint32_t(stub.size()), 0, {}};
    strcpy(stubEntry.name, kStubRecordName);
    entries.push_back(stubEntry);
    for (const TestMember& member : members) {
        Bytes stream = member.stream.empty() ? Compress(member.data) : member.stream;
        PackageEntry entry = {uint32_t(package.bytes.size()),
                              uint32_t(stream.size()),
                              uint32_t(member.data.size()),
                              0,
                              {}};
        memcpy(entry.name, member.name.data(), std::min(member.name.size(), kNameSize));
        entries.push_back(entry);
        package.bytes.insert(package.bytes.end(), stream.begin(), stream.end());
    }
    for (const PackageEntry& entry : entries) {
        package.recordAt.push_back(package.bytes.size());
        package.bytes.resize(package.bytes.size() + kEntrySize);
        EncodeEntry(entry, &package.bytes[package.recordAt.back()]);
    }
    package.bytes.resize(package.bytes.size() + kTrailerSize, 0);
    package.FixCrc();
    return package;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}
