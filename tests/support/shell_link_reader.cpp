#include "tests/support/shell_link_reader.h"

#include <fstream>
#include <iterator>

namespace {

struct Cursor {
    const std::vector<uint8_t>& bytes;
    size_t at;
    bool failed;

    uint32_t Take(size_t width) {
        if (failed || at + width > bytes.size()) {
            failed = true;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint32_t(bytes[at + i]) << (8 * i);
        at += width;
        return value;
    }
};

std::string NarrowAt(const std::vector<uint8_t>& bytes, size_t at, size_t end) {
    std::string text;
    while (at < end && bytes[at] != 0)
        text.push_back(char(bytes[at++]));
    return text;
}

std::u16string WideAt(const std::vector<uint8_t>& bytes, size_t at, size_t end) {
    std::u16string text;
    while (at + 1 < end && (bytes[at] | bytes[at + 1]) != 0) {
        text.push_back(char16_t(bytes[at] | (bytes[at + 1] << 8)));
        at += 2;
    }
    return text;
}

} // namespace

bool ReadShellLink(const std::vector<uint8_t>& bytes, ShellLinkView* view, std::string* what) {
    Cursor in{bytes, 0, false};
    view->headerSize = in.Take(4);
    if (in.failed || view->headerSize != 0x4C || bytes.size() < 0x4C) {
        *what = "no 76-byte header";
        return false;
    }
    view->classId.assign(bytes.begin() + 4, bytes.begin() + 20);
    in.at = 20;
    view->linkFlags = in.Take(4);
    view->fileAttributes = in.Take(4);
    in.at += 24;
    view->fileSize = in.Take(4);
    view->iconIndex = int32_t(in.Take(4));
    view->showCommand = in.Take(4);
    view->hotKey = uint16_t(in.Take(2));
    in.at = 0x4C;
    if (view->linkFlags & 0x1)
        in.at += 2 + in.Take(2);
    if (view->linkFlags & 0x2) {
        size_t start = in.at;
        uint32_t size = in.Take(4);
        view->linkInfoHeaderSize = in.Take(4);
        uint32_t flags = in.Take(4);
        uint32_t volumeOffset = in.Take(4);
        uint32_t baseOffset = in.Take(4);
        in.Take(4);
        uint32_t suffixOffset = in.Take(4);
        uint32_t wideBaseOffset = view->linkInfoHeaderSize >= 0x24 ? in.Take(4) : 0;
        size_t end = start + size;
        if (in.failed || end > bytes.size() || (flags & 1) == 0 || baseOffset >= size ||
            suffixOffset >= size || volumeOffset + 8 > size) {
            *what = "a LinkInfo without a local path";
            return false;
        }
        in.at = start + volumeOffset + 4;
        view->driveType = in.Take(4);
        view->localBasePath = NarrowAt(bytes, start + baseOffset, end);
        view->commonPathSuffix = NarrowAt(bytes, start + suffixOffset, end);
        if (wideBaseOffset != 0)
            view->localBasePathWide = WideAt(bytes, start + wideBaseOffset, end);
        in.at = end;
    }
    bool unicode = (view->linkFlags & 0x80) != 0;
    if (view->linkFlags & 0x4) {
        uint32_t count = in.Take(2);
        for (uint32_t i = 0; i < count; ++i)
            view->name.push_back(char16_t(in.Take(unicode ? 2 : 1)));
    }
    view->endsAfterName = !in.failed && in.at + 4 == bytes.size() && in.Take(4) == 0;
    if (in.failed) {
        *what = "cut short";
        return false;
    }
    return true;
}

std::vector<uint8_t> ReadFileBytes(const std::string& hostPath) {
    std::ifstream file(hostPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}
