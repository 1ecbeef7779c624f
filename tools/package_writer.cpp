#include "tools/package_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include <zlib.h>

#include "package/member_name.h"
#include "package/package_format.h"
#include "tools/member_compressor.h"

namespace {

bool ReadWhole(const std::string& path, std::vector<unsigned char>* bytes, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

struct Member {
    std::vector<unsigned char> data;
    std::vector<unsigned char> stream;
};

void CompressAll(std::vector<Member>* members, unsigned threads, bool progress) {
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    auto work = [&] {
        for (size_t i; (i = next++) < members->size();) {
            Member& member = (*members)[i];
            member.stream = CompressMember(member.data.data(), member.data.size());
            size_t finished = ++done;
            if (progress)
                fprintf(stderr, "\rcompressing: %zu of %zu members", finished, members->size());
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    if (progress)
        fprintf(stderr, "\n");
}

bool WriteAll(FILE* file, const unsigned char* data, size_t size) {
    return size == 0 || fwrite(data, size, 1, file) == 1;
}

} // namespace

std::string MemberNameProblem(const std::string& name) {
    if (name.size() >= kNameSize)
        return "longer than 31 characters";
    char field[kNameSize] = {};
    memcpy(field, name.data(), name.size());
    if (name.find('\0') != std::string::npos || !IsSafeMemberName(field))
        return "not a bare Windows file name (no \\ / : <>\"|?*, controls, device names, "
               "or a dot or blank at the end)";
    return std::string();
}

bool CreatePackage(const PackOptions& options, std::string* error) {
    std::vector<unsigned char> stub;
    if (!ReadWhole(options.stubPath, &stub, error))
        return false;
    std::set<std::string> names;
    std::vector<Member> members(options.members.size());
    uint64_t total = stub.size();
    for (size_t i = 0; i < options.members.size(); ++i) {
        const MemberSource& source = options.members[i];
        std::string problem = MemberNameProblem(source.name);
        if (!problem.empty()) {
            *error = "member name \"" + source.name + "\" (" + source.path + "): " + problem;
            return false;
        }
        std::string folded = source.name;
        for (char& c : folded)
            c = char(tolower((unsigned char)c));
        if (!names.insert(folded).second) {
            *error = "member name \"" + source.name + "\" (" + source.path +
                     ") is given twice; Windows names ignore letter case";
            return false;
        }
        if (!ReadWhole(source.path, &members[i].data, error))
            return false;
        total += members[i].data.size();
        if (total > kMaxFileSize) {
            *error = "the members up to " + source.path + " already make more than 2 GiB";
            return false;
        }
    }

    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    CompressAll(&members, threads == 0 ? 1 : threads, options.progress);

    uint64_t size = stub.size() + kEntrySize * (members.size() + 1) + kTrailerSize;
    for (const Member& member : members)
        size += member.stream.size();
    if (size > kMaxFileSize) {
        *error = "the installer would be " + std::to_string(size) + " bytes, 2 GiB or more";
        return false;
    }

    std::vector<unsigned char> directory(kEntrySize * (members.size() + 1));
    PackageEntry stubEntry = {0, uint32_t(stub.size()), uint32_t(stub.size()), 0, {}};
    strncpy(stubEntry.name, kStubRecordName, kNameSize);
    EncodeEntry(stubEntry, directory.data());
    uint32_t offset = uint32_t(stub.size());
    for (size_t i = 0; i < members.size(); ++i) {
        PackageEntry entry = {
            offset, uint32_t(members[i].stream.size()), uint32_t(members[i].data.size()), 0, {}};
        memcpy(entry.name, options.members[i].name.data(), options.members[i].name.size());
        EncodeEntry(entry, directory.data() + kEntrySize * (i + 1));
        offset += entry.compressedLength;
    }
    unsigned char trailer[kTrailerSize] = {};

    uLong crc = crc32_z(0, stub.data(), stub.size());
    for (const Member& member : members)
        crc = crc32_z(crc, member.stream.data(), member.stream.size());
    crc = crc32_z(crc, directory.data(), directory.size());
    crc = crc32_z(crc, trailer, 4);
    WriteLE32(trailer + 4, uint32_t(crc));

    std::string temporary = options.outputPath + ".tmp" + std::to_string(getpid());
    FILE* out = fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        *error = "cannot create " + temporary + ": " + strerror(errno);
        return false;
    }
    bool good = WriteAll(out, stub.data(), stub.size());
    for (const Member& member : members)
        good = good && WriteAll(out, member.stream.data(), member.stream.size());
    good = good && WriteAll(out, directory.data(), directory.size()) &&
           WriteAll(out, trailer, kTrailerSize) && fflush(out) == 0 && fsync(fileno(out)) == 0;
    good = fclose(out) == 0 && good;
    if (!good || chmod(temporary.c_str(), 0755) != 0 ||
        rename(temporary.c_str(), options.outputPath.c_str()) != 0) {
        *error = "cannot write " + options.outputPath + ": " + strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
