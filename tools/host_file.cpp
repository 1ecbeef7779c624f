#include "tools/host_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "package/format/package_format.h"

int OpenPlainFile(const std::string& path, uint64_t* size, std::string* error) {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return -1;
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        *error = "cannot read " + path + ": not a plain file";
        return -1;
    }
    *size = uint64_t(info.st_size);
    return descriptor;
}

bool ReadAndClose(int descriptor, const std::string& path, unsigned char* bytes, size_t size,
                  std::string* error) {
    size_t done = 0;
    int problem = 0;
    while (done < size) {
        ssize_t got = read(descriptor, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            problem = got == 0 ? 0 : errno;
            break;
        }
        done += size_t(got);
    }
    close(descriptor);
    if (done == size)
        return true;
    *error = "cannot read " + path + ": " +
             (problem != 0 ? strerror(problem) : "it became shorter while it was being read");
    return false;
}

bool ReadPlainFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* error) {
    uint64_t size = 0;
    int descriptor = OpenPlainFile(path, &size, error);
    if (descriptor < 0)
        return false;
    if (size > kMaxFileSize) {
        close(descriptor);
        *error = path + " is " + std::to_string(size) + " bytes; an installer is under 2 GiB";
        return false;
    }
    bytes->resize(size_t(size));
    return ReadAndClose(descriptor, path, bytes->data(), bytes->size(), error);
}
