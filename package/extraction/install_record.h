// The record of what an installation wrote, kept in the install directory for the uninstaller:
// it removes exactly the files named there, whatever package they came from, and keeps those
// whose content is no longer what was written.
//
// Text in the bytes the installer wrote the names in (the machine's ANSI code page, as in the
// package), each line ending in CR LF, nothing after the last:
//   trawlix installed files 1
//   <CRC-32 of the content: 8 lowercase hex digits> <length: decimal, no leading zero> <name>
//   ... one such line for each file, in the order written, no name twice (ASCII case aside)
//   end <CRC-32 of every byte in front of this line: 8 lowercase hex digits>
// A name is a member name as the installer accepts it (package/format/member_name.h). The
// record's own name has 32 characters, so no member (at most 31) can have it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/extraction/member_file.h"

constexpr char kInstallRecordName[] = "trawlix-installed-files-list.txt";
constexpr char kInstallRecordHeader[] = "trawlix installed files 1\r\n";
static_assert(sizeof kInstallRecordName - 1 == kLongestNameInInstallDir, "no room kept for it");

struct RecordedFile {
    std::string name;
    uint32_t length;
    uint32_t crc;
};

// The record's bytes for files, which hold names as the format allows them.
std::string FormatInstallRecord(const std::vector<RecordedFile>& files);

// Forgets the files noted so far, for the extraction about to start.
void BeginInstallRecord();
// Notes the file at path (the install directory's, whose last component is the member's name)
// as written whole with length bytes of the given CRC-32; one that replaced a file noted before
// takes its place. Called by one thread at a time.
void NoteWrittenFile(const char* path, uint32_t length, uint32_t crc);
// Writes the record of the files noted into installDir, beside its name and then renamed over
// it, as a member is (member_file.h); a link of its name is replaced, never followed. The record's
// path goes in path.
MemberFileResult WriteInstallRecord(const char* installDir, PathBuffer path);
