#include "tools/member_list.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

bool IsFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadToEnd(int descriptor, const std::string& name, std::string* text, std::string* error) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = "cannot read " + name + ": " + strerror(errno);
            return false;
        }
        if (got == 0)
            return true;
        text->append(buffer, size_t(got));
    }
}

} // namespace

MemberSource MemberOf(std::string argument) {
    size_t equals = argument.find('=');
    if (equals == std::string::npos || IsFile(argument)) {
        std::string name = BaseName(argument);
        return {std::move(name), std::move(argument), ""};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1), ""};
}

bool ReadMemberList(const std::string& path, std::vector<MemberSource>* members,
                    std::string* error) {
    bool standardInput = path == "-";
    std::string name = standardInput ? "standard input" : path;
    int descriptor = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    bool read = ReadToEnd(descriptor, name, &text, error);
    if (!standardInput)
        close(descriptor);
    if (!read)
        return false;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string where = name + " line ";
    members->reserve(members->size() + size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    for (size_t number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t length = end - start;
        if (length > 0 && text[end - 1] == '\r')
            --length;
        std::string line = text.substr(start, length);
        start = end + 1;
        if (line.empty())
            continue;
        members->push_back(MemberOf(std::move(line)));
        members->back().line = where + std::to_string(number);
    }
    return true;
}
