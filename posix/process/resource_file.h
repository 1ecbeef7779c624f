// The compiled resource file (.res) that the build embeds in the executable, and lookups in it.
//
// The file is a sequence of records, each DWORD-aligned: DataSize and HeaderSize (DWORDs), then
// inside the header TYPE and NAME (each 0xFFFF and a 16-bit ordinal, or a zero-terminated UTF-16
// string), padding to a DWORD boundary, DataVersion (DWORD), MemoryFlags and LanguageId (WORDs),
// Version and Characteristics (DWORDs); the data follows the header. Compilers begin the file with
// an empty record (type and name ordinal 0), which carries no resource.
//
// The dialog manager reads RT_DIALOG templates through FindResourceA, LoadResource, LockResource
// and SizeofResource (posix/api/module.h) like any other caller; FindResourceData is the same
// lookup in one call for code of this platform layer.
#pragma once

#include "posix/internal_header.h"

#include "posix/api/win_types.h"

#include <stddef.h>
#include <string>
#include <vector>

// A resource type or name: an ordinal, or a string kept as its UTF-16 code units.
struct ResourceKey {
    bool isId = false;
    WORD id = 0;
    std::u16string name;
};

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    WORD language = 0;
    WORD memoryFlags = 0;
    const BYTE* data = nullptr; // points into the parsed file, which must outlive the entry
    DWORD size = 0;
};

// Reads every record of a .res file. False, with `entries` emptied, when any record is cut short,
// has a header too small for its fields or a string without its terminator, or claims more data
// than the file holds: a damaged file gives no resources rather than some of them.
bool ParseResourceFile(const void* file, size_t size, std::vector<ResourceEntry>* entries);

// True when `key` names the resource: MAKEINTRESOURCEA ids match ordinals, "#123" matches ordinal
// 123, and any other string matches a string name without regard to ASCII case.
bool ResourceKeyMatches(const ResourceKey& key, LPCSTR wanted);

// The first entry of the given type and name, or null.
const ResourceEntry* FindResourceEntry(const std::vector<ResourceEntry>& entries, LPCSTR type,
                                       LPCSTR name);

// The executable's own resources; empty when the embedded file is damaged.
const std::vector<ResourceEntry>& EmbeddedResources();

// The bytes and size of one of the executable's resources; false (outputs untouched) when absent.
// The bytes are read-only and stay valid for the whole run.
bool FindResourceData(LPCSTR type, LPCSTR name, const BYTE** data, DWORD* size);
