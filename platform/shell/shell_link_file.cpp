/*
 * Builds the bytes of a Windows shell link (.lnk) in memory. EncodeShellLink writes the fixed
 * header, the LinkInfo block, the description if there is one, and a closing zero. The Put helpers
 * append numbers low byte first, whatever the host's byte order. LinkInfo computes its offsets
 * before it writes anything, so the order and size of its writes must stay in step with that
 * arithmetic.
 */
#include "platform/shell/shell_link_file.h"

namespace {

// CLSID_ShellLink as it is stored: the first three fields are little-endian, so 0x00021401 becomes
// 01 14 02 00.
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
    // The 1 is the empty volume label's terminator. For the ASCII target "C:\a.txt", 8 bytes long,
    // the volume ID is at 28, the path at 28 + 16 + 1 = 45, the suffix at 45 + 8 + 1 = 54, and the
    // block is 55 bytes long.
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
    // No network share is described, so its offset is zero.
    Put32(&info, 0);
    Put32(&info, commonPathSuffixOffset);
    if (unicode) {
        Put32(&info, unicodeBasePathOffset);
        Put32(&info, unicodeSuffixOffset);
    }
    Put32(&info, kVolumeIdHeaderSize + 1);
    Put32(&info, kDriveFixed);
    Put32(&info, driveSerialNumber);
    // The label's offset counts from the start of the volume ID, so the label follows its header
    // directly.
    Put32(&info, kVolumeIdHeaderSize);
    info.push_back(0);
    info.insert(info.end(), target.begin(), target.end());
    info.push_back(0);
    // The common path suffix is empty, as the base path already holds the whole target.
    info.push_back(0);
    if (unicode) {
        PutWide(&info, wideTarget);
        Put16(&info, 0);
        Put16(&info, 0);
    }
    return info;
}

} // namespace

bool EncodeShellLink(const ShellLinkFields& fields, std::vector<uint8_t>* bytes) {
    const std::u16string& wideDescription = fields.description;
    // The length is stored in 16 bits, so a longer description can't be written. The check comes
    // before the output is cleared, which leaves the caller's bytes as they were.
    if (wideDescription.size() > 0xFFFF)
        return false;

    // Readers learn from the flags which blocks follow, so each flag must agree with what is
    // written below.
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
        // Counts UTF-16 units, not bytes; no terminator is written.
        Put16(&out, uint32_t(wideDescription.size()));
        PutWide(&out, wideDescription);
    }
    Put32(&out, 0); // the terminal block that ends the extra data
    return true;
}
