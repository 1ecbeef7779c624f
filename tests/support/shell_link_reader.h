// A small, independent reader of Windows shortcut files, for checking what the platform wrote.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct ShellLinkView {
    uint32_t headerSize = 0;
    std::vector<uint8_t> classId;
    uint32_t linkFlags = 0;
    uint32_t fileAttributes = 0;
    uint32_t fileSize = 0;
    int32_t iconIndex = 0;
    uint32_t showCommand = 0;
    uint16_t hotKey = 0;
    uint32_t linkInfoHeaderSize = 0;
    uint32_t driveType = 0;
    std::string localBasePath;        // as stored, in the code page
    std::u16string localBasePathWide; // when the LinkInfo carries it
    std::string commonPathSuffix;
    std::u16string name;        // the description, widened when stored in the code page
    bool endsAfterName = false; // nothing but the terminal block follows the strings
};

// Parses bytes; false, with what, when they are not a link this reader understands.
bool ReadShellLink(const std::vector<uint8_t>& bytes, ShellLinkView* view, std::string* what);

// The file's bytes; empty when it can't be read.
std::vector<uint8_t> ReadFileBytes(const std::string& hostPath);

// ASCII widened, for comparing with what a link holds.
std::u16string Widen(const std::string& ascii);
