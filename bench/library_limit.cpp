// library-limit INSTALLER: the least time zlib itself needs to install INSTALLER. With the file
// already in memory and one output buffer already touched, it times only the CRC-32 of the
// covered bytes and one uncompress call per member, and prints the seconds taken.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <zlib.h>

#include "package/package_format.h"

namespace {

double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool ReadFile(const char* path, std::vector<unsigned char>* bytes) {
    int fd = open(path, O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        return false;
    bytes->resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(fd);
    return done == bytes->size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: library-limit INSTALLER\n");
        return 2;
    }
    std::vector<unsigned char> file;
    if (!ReadFile(argv[1], &file) || file.size() < kTrailerSize + kEntrySize) {
        fprintf(stderr, "library-limit: cannot read %s as an installer\n", argv[1]);
        return 1;
    }
    std::vector<PackageEntry> members;
    for (uint64_t k = 1; EntryDistanceFromEnd(k) <= file.size(); ++k) {
        PackageEntry entry = DecodeEntry(&file[file.size() - EntryDistanceFromEnd(k)]);
        if (entry.offset == 0)
            break;
        if (uint64_t(entry.offset) + entry.compressedLength > file.size()) {
            fprintf(stderr, "library-limit: a member of %s lies outside it\n", argv[1]);
            return 1;
        }
        members.push_back(entry);
    }
    uint32_t largest = 0;
    for (const PackageEntry& entry : members)
        largest = std::max(largest, entry.uncompressedLength);
    std::vector<unsigned char> output(size_t(largest) + 1, 1);

    double start = Now();
    size_t covered = file.size() - 4;
    bool good = crc32_z(0, file.data(), covered) == ReadLE32(&file[covered]);
    for (const PackageEntry& entry : members) {
        uLongf produced = uLongf(output.size());
        good = good &&
               uncompress(output.data(), &produced, &file[entry.offset], entry.compressedLength) ==
                   Z_OK &&
               produced == entry.uncompressedLength;
    }
    double seconds = Now() - start;
    if (!good) {
        fprintf(stderr, "library-limit: %s does not check or inflate\n", argv[1]);
        return 1;
    }
    printf("%.6f\n", seconds);
    return 0;
}
