// write-floor TAR TARGET THREADS: the least an install of TAR's files into TARGET costs, with no
// compression, no check and no names to map: TAR (an uncompressed tar, as tar -cf writes it) is
// mapped, its folders are made in order, and its files are created exclusively, written in one
// call and closed on THREADS threads at once, each taking the next file not yet taken.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kRecord = 512;

struct Entry {
    std::string name;
    const unsigned char* bytes;
    size_t size;
};

struct Layout {
    std::vector<std::string> folders;
    std::vector<Entry> files;
};

std::string Field(const unsigned char* header, size_t at, size_t length) {
    const char* text = reinterpret_cast<const char*>(header + at);
    return std::string(text, strnlen(text, length));
}

// Without the "./" tar -cf . puts in front; "" for the top folder itself.
std::string Relative(std::string name) {
    while (name.compare(0, 2, "./") == 0)
        name.erase(0, 2);
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name == "." ? std::string() : name;
}

// The folders and plain files of the tar at data; false with error set on anything else, as a
// floor that left out some of the files would not be one.
bool ReadTar(const unsigned char* data, size_t size, Layout* layout, std::string* error) {
    for (size_t at = 0; at + kRecord <= size;) {
        const unsigned char* header = data + at;
        if (header[0] == 0)
            return true;
        std::string prefix = Field(header, 345, 155);
        std::string name = Relative((prefix.empty() ? "" : prefix + "/") + Field(header, 0, 100));
        size_t length = size_t(strtoull(Field(header, 124, 12).c_str(), nullptr, 8));
        char type = char(header[156]);
        at += kRecord;
        if (at + length > size) {
            *error = "the tar ends inside " + name;
            return false;
        }
        if (type == '5') {
            if (!name.empty())
                layout->folders.push_back(name);
        } else if (type == '0' || type == '\0') {
            layout->files.push_back({name, data + at, length});
        } else {
            *error = "entry " + name + " is of type '" + std::string(1, type) +
                     "', not a file or folder (make the tar with --hard-dereference)";
            return false;
        }
        at += (length + kRecord - 1) / kRecord * kRecord;
    }
    return true;
}

bool WriteFile(int top, const Entry& file, std::string* error) {
    int fd = openat(top, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + file.name + ": " + strerror(errno);
        return false;
    }
    for (size_t done = 0; done < file.size;) {
        ssize_t put = write(fd, file.bytes + done, file.size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *error = "cannot write " + file.name + ": " + strerror(put < 0 ? errno : ENOSPC);
            close(fd);
            return false;
        }
        done += size_t(put);
    }
    if (close(fd) != 0) {
        *error = "cannot write " + file.name + ": " + strerror(errno);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    unsigned threads = argc == 4 ? unsigned(atoi(argv[3])) : 0;
    if (threads == 0) {
        fprintf(stderr, "usage: write-floor TAR TARGET THREADS\n");
        return 2;
    }
    int tar = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (tar < 0 || fstat(tar, &info) != 0) {
        fprintf(stderr, "write-floor: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    size_t size = size_t(info.st_size);
    void* view = size == 0 ? nullptr : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, tar, 0);
    if (view == MAP_FAILED) {
        fprintf(stderr, "write-floor: cannot map %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    Layout layout;
    std::string error;
    if (!ReadTar(static_cast<const unsigned char*>(view), size, &layout, &error)) {
        fprintf(stderr, "write-floor: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    int top = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        fprintf(stderr, "write-floor: cannot open %s: %s\n", argv[2], strerror(errno));
        return 1;
    }
    for (const std::string& folder : layout.folders)
        if (mkdirat(top, folder.c_str(), 0755) != 0) {
            fprintf(stderr, "write-floor: cannot make %s/%s: %s\n", argv[2], folder.c_str(),
                    strerror(errno));
            return 1;
        }

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::string> errors(threads);
    auto work = [&](unsigned self) {
        for (size_t i; !failed && (i = next++) < layout.files.size();)
            if (!WriteFile(top, layout.files[i], &errors[self]))
                failed = true;
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work, t);
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::string& problem : errors)
        if (!problem.empty()) {
            fprintf(stderr, "write-floor: in %s: %s\n", argv[2], problem.c_str());
            return 1;
        }
    return 0;
}
