// The Windows shortcut file (.lnk), in the public Shell Link binary format: a 76-byte header,
// a LinkInfo that carries the target's local path on a fixed volume, and the description as the
// name string, in UTF-16. No item-ID list is written; Windows, Wine and other readers resolve the
// target from the LinkInfo alone.
#pragma once

#include "posix/internal_header.h"

#include <stdint.h>

#include <string>
#include <vector>

// What a link file records: the target as the caller gave it in the ANSI code page and in UTF-16,
// the description in UTF-16, and what was known of the target when the link was made (all zero
// when it did not exist).
struct ShellLinkFields {
    std::string target;
    std::u16string wideTarget;
    std::u16string description;
    uint32_t fileAttributes = 0;
    uint64_t creationTime = 0; // FILETIME: 100 ns units since 1601-01-01 UTC
    uint64_t accessTime = 0;
    uint64_t writeTime = 0;
    uint32_t fileSize = 0;
    uint32_t driveSerialNumber = 0;
};

// Header sizes and flags of the format that readers of these files check.
constexpr uint32_t kLinkHeaderSize = 0x4C;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kHasName = 0x4;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kShowNormal = 1;

// The file's bytes; false when the description is longer than the format's 65,535 code units.
bool EncodeShellLink(const ShellLinkFields& fields, std::vector<uint8_t>* bytes);

// The target's local path that a link file's LinkInfo records, its 8-bit base path and common
// suffix as stored (in the ANSI code page), which is what Wine's shell link object reads too.
// False for a file that is no shell link, is cut short, or records no local path, as one made for
// an item-ID list alone.
bool DecodeShellLinkTarget(const std::vector<uint8_t>& bytes, std::string* target);
