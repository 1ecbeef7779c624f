#include "package/extraction/install_record.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <unordered_map>

#include "common/paths.h"

namespace {

std::vector<RecordedFile> noted;
// Where each name, in lower case, is in noted: Windows takes a name in either case as the same.
std::unordered_map<std::string, size_t> notedAt;

std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = char(tolower((unsigned char)c));
    return text;
}

} // namespace

std::string FormatInstallRecord(const std::vector<RecordedFile>& files) {
    std::string text = kInstallRecordHeader;
    char numbers[32];
    for (const RecordedFile& file : files) {
        snprintf(numbers, sizeof numbers, "%08lx %lu ", static_cast<unsigned long>(file.crc),
                 static_cast<unsigned long>(file.length));
        text += numbers + file.name + "\r\n";
    }
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
    snprintf(numbers, sizeof numbers, "end %08lx\r\n", static_cast<unsigned long>(crc));
    return text + numbers;
}

void BeginInstallRecord() {
    noted.clear();
    notedAt.clear();
}

void NoteWrittenFile(const char* path, uint32_t length, uint32_t crc) {
    const char* slash = strrchr(path, '\\');
    RecordedFile file = {slash != nullptr ? slash + 1 : path, length, crc};
    auto at = notedAt.emplace(LowerAscii(file.name), noted.size());
    if (at.second)
        noted.push_back(file);
    else
        noted[at.first->second] = file;
}

MemberFileResult WriteInstallRecord(const char* installDir, PathBuffer path) {
    if (!JoinPath(path, installDir, kInstallRecordName))
        return MemberFileResult::kNotCreated;
    std::string text = FormatInstallRecord(noted);
    MemberDraft draft;
    if (BeginMemberDraft(path, &draft))
        WriteMemberDraft(&draft, reinterpret_cast<const unsigned char*>(text.data()),
                         uint32_t(text.size()));
    return PlaceMemberDraft(path, &draft);
}
