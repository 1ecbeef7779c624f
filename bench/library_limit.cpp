// library-limit INSTALLER: the least time zlib itself needs to install INSTALLER. With the file
// already in memory and one output buffer already touched, it times only the integrity check (one
// CRC-32 pass over the covered bytes) and one uncompress call per member, and prints the seconds
// taken.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <zlib.h>

#include "package/format/directory_walk.h"
#include "package/format/package_span.h"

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
    PackageSpan span;
    if (!ReadFile(argv[1], &file) || !FindPackage(file.data(), file.size(), &span)) {
        fprintf(stderr, "library-limit: cannot read %s as an installer\n", argv[1]);
        return 1;
    }
    std::vector<PackageEntry> members;
    DirectoryWalk walk = {span.end};
    PackageEntry entry;
    WalkStep step;
    while ((step = NextRecord(&walk, file.data(), &entry)) == WalkStep::kMember) {
        if (uint64_t(entry.offset) + entry.compressedLength > walk.recordAt) {
            fprintf(stderr, "library-limit: a member of %s lies outside it\n", argv[1]);
            return 1;
        }
        members.push_back(entry);
    }
    if (step != WalkStep::kStubRecord) {
        fprintf(stderr, "library-limit: the directory of %s has no end\n", argv[1]);
        return 1;
    }
    uint32_t largest = 0;
    for (const PackageEntry& member : members)
        largest = std::max(largest, member.uncompressedLength);
    std::vector<unsigned char> output(size_t(largest) + 1, 1);

    double start = Now();
    bool good = FindPackage(file.data(), file.size(), &span);
    for (const PackageEntry& member : members) {
        uLongf produced = uLongf(output.size());
        good = good &&
               uncompress(output.data(), &produced, &file[member.offset],
                          member.compressedLength) == Z_OK &&
               produced == member.uncompressedLength;
    }
    double seconds = Now() - start;
    if (!good) {
        fprintf(stderr, "library-limit: %s does not inflate\n", argv[1]);
        return 1;
    }
    printf("%.6f\n", seconds);
    return 0;
}
