// The file faults a test injects, and the file mappings a run left open.
#include <signal.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <set>
#include <string>

#include "posix/api/kernel_object.h"
#include "posix/files/file_hooks.h"
#include "posix/testing/test_hooks.h"

namespace {

std::string failingDelete;
DWORD failingDeleteError = ERROR_SUCCESS;

DWORD DeleteFault(const char* path) {
    size_t length = strlen(path);
    bool fails = length >= failingDelete.size() &&
                 strcasecmp(path + length - failingDelete.size(), failingDelete.c_str()) == 0;
    return fails ? failingDeleteError : ERROR_SUCCESS;
}

int removalsBeforeKill = 0;

// The process dies as a killed one would, before the removal it was asked for.
void CountRemovalForKill() {
    if (--removalsBeforeKill == 0)
        raise(SIGKILL);
}

std::mutex mappingsLock;
std::set<KernelObject*> openMappings; // under mappingsLock

void NoteMapping(KernelObject* mapping, bool open) {
    std::lock_guard<std::mutex> hold(mappingsLock);
    if (open)
        openMappings.insert(mapping);
    else
        openMappings.erase(mapping);
}

// Noting starts with the program, so no mapping escapes the count.
struct MappingsNoted {
    MappingsNoted() { mappingNoted = NoteMapping; }
} mappingsNoted;

} // namespace

void FailDeleteForTesting(const char* pathEnd, DWORD error) {
    failingDelete = pathEnd != nullptr ? pathEnd : "";
    failingDeleteError = pathEnd != nullptr ? error : ERROR_SUCCESS;
    deleteFault = pathEnd != nullptr ? DeleteFault : nullptr;
}

void KillBeforeRemovalForTesting(int count) {
    removalsBeforeKill = count;
    removalStarting = count > 0 ? CountRemovalForKill : nullptr;
}

void CloseFileMappingsForTesting() {
    std::set<KernelObject*> open;
    {
        std::lock_guard<std::mutex> hold(mappingsLock);
        open = openMappings;
    }
    for (KernelObject* mapping : open)
        CloseHandle(mapping);
}
