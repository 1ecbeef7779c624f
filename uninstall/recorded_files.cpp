#include "uninstall/recorded_files.h"

#include <string.h>
#include <zlib.h>

#include <unordered_set>

#include "common/paths.h"
#include "common/product_files.h"
#include "common/windows_api.h"
#include "package/extraction/install_record.h"
#include "package/format/member_name.h"

namespace {

// Far beyond the longest record a package can give (a line of at most 53 bytes a member), so a
// huge file of the record's name is not read at all.
constexpr uint64_t kLongestRecord = 64u << 20;
// A file's content is looked at through views of this much at a time, so a file of any length
// fits in a 32-bit uninstaller's address space.
constexpr DWORD kViewBytes = 64u << 20;

bool ParseHex8(const std::string& text, size_t at, uint32_t* value) {
    if (text.size() < at + 8)
        return false;
    uint32_t result = 0;
    for (size_t i = at; i < at + 8; ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        result = result << 4 | uint32_t(digit);
    }
    *value = result;
    return true;
}

// Decimal as FormatInstallRecord writes it: no sign, no leading zero, within 32 bits.
bool ParseLength(const std::string& text, size_t at, size_t end, uint32_t* value) {
    if (end <= at || end - at > 10 || (text[at] == '0' && end - at > 1))
        return false;
    uint64_t result = 0;
    for (size_t i = at; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + uint64_t(text[i] - '0');
    }
    if (result > UINT32_MAX)
        return false;
    *value = uint32_t(result);
    return true;
}

// One file's line, without its line end; the name is held to the installer's own rule.
bool ParseFileLine(const std::string& line, InstalledFile* file) {
    size_t space = line.find(' ', 9);
    if (!ParseHex8(line, 0, &file->crc) || line.size() < 9 || line[8] != ' ' ||
        space == std::string::npos || !ParseLength(line, 9, space, &file->length))
        return false;
    file->name = line.substr(space + 1);
    char field[kNameSize] = {};
    if (file->name.size() >= kNameSize || file->name.find('\0') != std::string::npos)
        return false;
    memcpy(field, file->name.data(), file->name.size());
    file->checksummed = true;
    return IsSafeMemberName(field);
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return text;
}

bool PlainFile(const WIN32_FIND_DATAA& found) {
    return !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Gives the file's content at path, of exactly length bytes, to take a view at a time; false
// when it can't be read whole or has another length now.
template <typename Take> bool ReadContent(const char* path, uint64_t length, Take take) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(file, &sizeHigh);
    bool sized = !(sizeLow == 0xFFFFFFFF && GetLastError() != ERROR_SUCCESS) &&
                 (uint64_t(sizeHigh) << 32 | sizeLow) == length;
    // An empty file can't be mapped, and has nothing to read.
    HANDLE mapping = sized && length > 0
                         ? CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr)
                         : nullptr;
    CloseHandle(file);
    bool read = sized && (length == 0 || mapping != nullptr);
    for (uint64_t at = 0; read && at < length; at += kViewBytes) {
        uint64_t rest = length - at;
        DWORD bytes = rest < kViewBytes ? DWORD(rest) : kViewBytes;
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, DWORD(at >> 32), DWORD(at), bytes);
        read = view != nullptr;
        if (read) {
            take(static_cast<const unsigned char*>(view), bytes);
            UnmapViewOfFile(view);
        }
    }
    if (mapping != nullptr)
        CloseHandle(mapping);
    return read;
}

std::vector<InstalledFile> ProductTable() {
    std::vector<InstalledFile> files;
    for (const ProductFile& file : kProductFiles)
        files.push_back({file.name, file.length, false, 0});
    return files;
}

} // namespace

bool ParseInstallRecord(const std::string& bytes, std::vector<InstalledFile>* files) {
    files->clear();
    const std::string header = kInstallRecordHeader;
    // The last line is "end " and 8 digits; what lies in front of it is checked by them.
    constexpr size_t kEndLine = 4 + 8 + 2;
    if (bytes.size() < header.size() + kEndLine || bytes.compare(0, header.size(), header) != 0)
        return false;
    size_t endAt = bytes.size() - kEndLine;
    uint32_t crc = 0;
    if (bytes.compare(endAt, 4, "end ") != 0 || !ParseHex8(bytes, endAt + 4, &crc) ||
        bytes.compare(bytes.size() - 2, 2, "\r\n") != 0 ||
        crc != crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(endAt)))
        return false;
    std::vector<InstalledFile> parsed;
    std::unordered_set<std::string> names;
    for (size_t at = header.size(); at < endAt;) {
        size_t lineEnd = bytes.find("\r\n", at);
        InstalledFile file;
        if (lineEnd == std::string::npos || lineEnd >= endAt ||
            !ParseFileLine(bytes.substr(at, lineEnd - at), &file) ||
            !names.insert(LowerAscii(file.name)).second)
            return false;
        parsed.push_back(file);
        at = lineEnd + 2;
    }
    *files = parsed;
    return true;
}

std::vector<InstalledFile> InstalledFilesOf(const char* dir) {
    PathBuffer path;
    WIN32_FIND_DATAA found;
    if (!JoinPath(path, dir, kInstallRecordName) || !FindEntry(path, &found) || !PlainFile(found) ||
        found.nFileSizeHigh != 0 || found.nFileSizeLow > kLongestRecord)
        return ProductTable();
    std::string bytes;
    std::vector<InstalledFile> files;
    bool recorded = ReadContent(path, found.nFileSizeLow,
                                [&](const unsigned char* data, DWORD size) {
                                    bytes.append(reinterpret_cast<const char*>(data), size);
                                }) &&
                    ParseInstallRecord(bytes, &files);
    return recorded ? files : ProductTable();
}

FileState StateOfInstalled(const char* path, const InstalledFile& file) {
    WIN32_FIND_DATAA found;
    if (!FindEntry(path, &found))
        return FileState::Missing;
    if (!PlainFile(found) || found.nFileSizeHigh != 0 || found.nFileSizeLow != file.length)
        return FileState::Changed;
    if (!file.checksummed)
        return FileState::AsInstalled;
    uLong crc = crc32(0, nullptr, 0);
    bool read = ReadContent(path, file.length, [&](const unsigned char* data, DWORD size) {
        crc = crc32(crc, data, size);
    });
    return !read || crc == file.crc ? FileState::AsInstalled : FileState::Changed;
}
