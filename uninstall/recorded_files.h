// The files an installation wrote, as the uninstaller knows them: from the record the installer
// left in the install directory (package/extraction/install_record.h) when it reads whole,
// otherwise from the product's own table, as every installation before the record had them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "uninstall/installation.h"

struct InstalledFile {
    std::string name; // a member name as the installer accepts it
    uint32_t length;
    bool checksummed; // from a record: crc is the CRC-32 of the content as written
    uint32_t crc;
};

// The files a record of these bytes holds; false, with files left empty, for anything that is
// not exactly such a record (a header of another version, a line out of form, a name twice, a
// checksum that does not match, a cut end) or that names anything but a member name the
// installer would have written into the install directory.
bool ParseInstallRecord(const std::string& bytes, std::vector<InstalledFile>* files);

// The installation's files in dir: its record's, when the record is a plain file that reads
// whole; else the product table's.
std::vector<InstalledFile> InstalledFilesOf(const char* dir);

// Whether the installed file is at path as it was written: its length and, from a record, its
// content. A folder of its name is a change. Content that can't be read is
// judged by its length alone, so removing it says why it could not be removed, if it can't.
FileState StateOfInstalled(const char* path, const InstalledFile& file);
