#include "posix/api/module.h"

#include "posix/process/resource_file.h"

// An HRSRC is the address of the entry in EmbeddedResources(); an HGLOBAL is the data's address.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (module != nullptr && module != GetModuleHandleA(nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const ResourceEntry* entry = FindResourceEntry(EmbeddedResources(), type, name);
    if (entry == nullptr) {
        bool typeKnown = false;
        for (const ResourceEntry& candidate : EmbeddedResources())
            typeKnown = typeKnown || (type != nullptr && ResourceKeyMatches(candidate.type, type));
        SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (resource == nullptr)
        return nullptr;
    return const_cast<BYTE*>(reinterpret_cast<const ResourceEntry*>(resource)->data);
}

LPVOID LockResource(HGLOBAL resourceData) {
    return resourceData;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (resource == nullptr)
        return 0;
    return reinterpret_cast<const ResourceEntry*>(resource)->size;
}
