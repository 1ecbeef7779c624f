#include "posix/shell/shell_link_file.h"

#include <algorithm>

namespace {

const uint8_t kShellLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// A LinkInfo header that ends before the Unicode offsets, and one that holds them.
const uint32_t kLinkInfoHeaderSize = 0x1C;
const uint32_t kLinkInfoUnicodeHeaderSize = 0x24;
const uint32_t kVolumeIdHeaderSize = 0x10;

void Put16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void Put64(std::vector<uint8_t>* out, uint64_t value) {
    Put32(out, uint32_t(value));
    Put32(out, uint32_t(value >> 32));
}

void PutWide(std::vector<uint8_t>* out, const std::u16string& text) {
    for (char16_t unit : text)
        Put16(out, unit);
}

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// The local base path goes in the ANSI code page, which is what Wine reads; a path beyond ASCII
// also goes in UTF-16, for readers that take that copy.
std::vector<uint8_t> LinkInfo(const std::string& target, const std::u16string& wideTarget,
                              uint32_t driveSerialNumber) {
    bool unicode = !IsAscii(target);
    uint32_t headerSize = unicode ? kLinkInfoUnicodeHeaderSize : kLinkInfoHeaderSize;
    uint32_t volumeIdOffset = headerSize;
    uint32_t localBasePathOffset = volumeIdOffset + kVolumeIdHeaderSize + 1;
    uint32_t commonPathSuffixOffset = localBasePathOffset + uint32_t(target.size()) + 1;
    uint32_t unicodeBasePathOffset = commonPathSuffixOffset + 1;
    uint32_t unicodeSuffixOffset = unicodeBasePathOffset + 2 * uint32_t(wideTarget.size() + 1);
    uint32_t size = unicode ? unicodeSuffixOffset + 2 : unicodeBasePathOffset;

    std::vector<uint8_t> info;
    Put32(&info, size);
    Put32(&info, headerSize);
    Put32(&info, kVolumeIdAndLocalBasePath);
    Put32(&info, volumeIdOffset);
    Put32(&info, localBasePathOffset);
    Put32(&info, 0);
    Put32(&info, commonPathSuffixOffset);
    if (unicode) {
        Put32(&info, unicodeBasePathOffset);
        Put32(&info, unicodeSuffixOffset);
    }
    Put32(&info, kVolumeIdHeaderSize + 1);
    Put32(&info, kDriveFixed);
    Put32(&info, driveSerialNumber);
    Put32(&info, kVolumeIdHeaderSize);
    info.push_back(0);
    info.insert(info.end(), target.begin(), target.end());
    info.push_back(0);
    info.push_back(0);
    if (unicode) {
        PutWide(&info, wideTarget);
        Put16(&info, 0);
        Put16(&info, 0);
    }
    return info;
}

uint32_t Get16(const std::vector<uint8_t>& in, size_t at) {
    return at + 2 <= in.size() ? uint32_t(in[at] | in[at + 1] << 8) : 0;
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
    return at + 4 <= in.size() ? Get16(in, at) | Get16(in, at + 2) << 16 : 0;
}

// The NUL-terminated 8-bit text at [at, end); false when it has no terminator there.
bool GetText(const std::vector<uint8_t>& in, size_t at, size_t end, std::string* text) {
    for (size_t i = at; i < end; ++i)
        if (in[i] == 0) {
            text->assign(in.begin() + long(at), in.begin() + long(i));
            return true;
        }
    return false;
}

const uint32_t kHasTargetIdList = 0x1;

} // namespace

bool EncodeShellLink(const ShellLinkFields& fields, std::vector<uint8_t>* bytes) {
    const std::u16string& wideDescription = fields.description;
    if (wideDescription.size() > 0xFFFF)
        return false;

    uint32_t flags = kHasLinkInfo | kIsUnicode;
    if (!wideDescription.empty())
        flags |= kHasName;

    std::vector<uint8_t>& out = *bytes;
    out.clear();
    Put32(&out, kLinkHeaderSize);
    out.insert(out.end(), kShellLinkClassId, kShellLinkClassId + 16);
    Put32(&out, flags);
    Put32(&out, fields.fileAttributes);
    Put64(&out, fields.creationTime);
    Put64(&out, fields.accessTime);
    Put64(&out, fields.writeTime);
    Put32(&out, fields.fileSize);
    Put32(&out, 0); // icon index
    Put32(&out, kShowNormal);
    Put16(&out, 0); // hot key
    Put16(&out, 0);
    Put32(&out, 0);
    Put32(&out, 0);

    std::vector<uint8_t> info =
        LinkInfo(fields.target, fields.wideTarget, fields.driveSerialNumber);
    out.insert(out.end(), info.begin(), info.end());
    if (flags & kHasName) {
        Put16(&out, uint32_t(wideDescription.size()));
        PutWide(&out, wideDescription);
    }
    Put32(&out, 0); // the terminal block that ends the extra data
    return true;
}

bool DecodeShellLinkTarget(const std::vector<uint8_t>& in, std::string* target) {
    if (in.size() < kLinkHeaderSize || Get32(in, 0) != kLinkHeaderSize ||
        !std::equal(kShellLinkClassId, kShellLinkClassId + 16, in.begin() + 4))
        return false;
    uint32_t flags = Get32(in, 0x14);
    size_t at = kLinkHeaderSize;
    if (flags & kHasTargetIdList)
        at += 2 + Get16(in, at);
    if (!(flags & kHasLinkInfo) || at + kLinkInfoHeaderSize > in.size())
        return false;
    size_t size = Get32(in, at);
    if (size < kLinkInfoHeaderSize || at + size > in.size() || Get32(in, at + 4) > size ||
        !(Get32(in, at + 8) & kVolumeIdAndLocalBasePath))
        return false;
    size_t end = at + size;
    std::string base;
    std::string suffix;
    if (!GetText(in, at + Get32(in, at + 0x10), end, &base) ||
        !GetText(in, at + Get32(in, at + 0x18), end, &suffix))
        return false;
    *target = base + suffix;
    return true;
}
