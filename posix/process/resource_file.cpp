#include "posix/process/resource_file.h"

#include <stdlib.h>

#include <algorithm>

// The bounds of the embedded .res file, defined by the resources library.
extern "C" const unsigned char trawlix_resources_begin[];
extern "C" const unsigned char trawlix_resources_end[];

namespace {

DWORD ReadDword(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

WORD ReadWord(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}

// Reads a TYPE or NAME field at header[*pos], never past headerSize.
bool ReadKey(const BYTE* header, size_t headerSize, size_t* pos, ResourceKey* key) {
    if (headerSize - *pos < 2)
        return false;
    if (ReadWord(header + *pos) == 0xFFFF) {
        if (headerSize - *pos < 4)
            return false;
        key->isId = true;
        key->id = ReadWord(header + *pos + 2);
        *pos += 4;
        return true;
    }
    for (; headerSize - *pos >= 2; *pos += 2) {
        WORD unit = ReadWord(header + *pos);
        if (unit == 0) {
            *pos += 2;
            return true;
        }
        key->name.push_back(char16_t(unit));
    }
    return false;
}

bool ReadRecord(const BYTE* file, size_t size, size_t* offset, ResourceEntry* entry) {
    const size_t kFixedPart = 8;
    const size_t kTrailer = 16;
    if (size - *offset < kFixedPart)
        return false;
    const BYTE* record = file + *offset;
    DWORD dataSize = ReadDword(record);
    DWORD headerSize = ReadDword(record + 4);
    if (headerSize < kFixedPart + 4 + kTrailer || headerSize > size - *offset ||
        dataSize > size - *offset - headerSize)
        return false;
    size_t pos = kFixedPart;
    if (!ReadKey(record, headerSize, &pos, &entry->type) ||
        !ReadKey(record, headerSize, &pos, &entry->name))
        return false;
    pos = (pos + 3) & ~size_t(3);
    if (pos > headerSize || headerSize - pos < kTrailer)
        return false;
    entry->memoryFlags = ReadWord(record + pos + 4);
    entry->language = ReadWord(record + pos + 6);
    entry->data = record + headerSize;
    entry->size = dataSize;
    size_t next = *offset + headerSize + dataSize;
    // The last record's padding may be missing at the end of the file.
    *offset = std::min(size, (next + 3) & ~size_t(3));
    return true;
}

bool IsEmptyRecord(const ResourceEntry& entry) {
    return entry.type.isId && entry.type.id == 0 && entry.name.isId && entry.name.id == 0;
}

char16_t UpperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

} // namespace

bool ParseResourceFile(const void* file, size_t size, std::vector<ResourceEntry>* entries) {
    entries->clear();
    if (file == nullptr)
        return size == 0;
    const BYTE* bytes = static_cast<const BYTE*>(file);
    size_t offset = 0;
    while (offset < size) {
        ResourceEntry entry;
        if (!ReadRecord(bytes, size, &offset, &entry)) {
            entries->clear();
            return false;
        }
        if (!IsEmptyRecord(entry))
            entries->push_back(std::move(entry));
    }
    return true;
}

bool ResourceKeyMatches(const ResourceKey& key, LPCSTR wanted) {
    if (IS_INTRESOURCE(wanted))
        return key.isId && key.id == WORD(uintptr_t(wanted));
    if (wanted[0] == '#') {
        char* end = nullptr;
        unsigned long id = strtoul(wanted + 1, &end, 10);
        return wanted[1] >= '0' && wanted[1] <= '9' && *end == '\0' && id <= 0xFFFF && key.isId &&
               key.id == id;
    }
    if (key.isId)
        return false;
    size_t i = 0;
    for (; wanted[i] != '\0'; ++i) {
        if (i == key.name.size() ||
            UpperAscii(key.name[i]) != UpperAscii(char16_t(static_cast<unsigned char>(wanted[i]))))
            return false;
    }
    return i == key.name.size();
}

const ResourceEntry* FindResourceEntry(const std::vector<ResourceEntry>& entries, LPCSTR type,
                                       LPCSTR name) {
    if (type == nullptr || name == nullptr)
        return nullptr;
    for (const ResourceEntry& entry : entries) {
        if (ResourceKeyMatches(entry.type, type) && ResourceKeyMatches(entry.name, name))
            return &entry;
    }
    return nullptr;
}

const std::vector<ResourceEntry>& EmbeddedResources() {
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> parsed;
        ParseResourceFile(trawlix_resources_begin,
                          size_t(trawlix_resources_end - trawlix_resources_begin), &parsed);
        return parsed;
    }();
    return entries;
}

bool FindResourceData(LPCSTR type, LPCSTR name, const BYTE** data, DWORD* size) {
    const ResourceEntry* entry = FindResourceEntry(EmbeddedResources(), type, name);
    if (entry == nullptr)
        return false;
    *data = entry->data;
    *size = entry->size;
    return true;
}
