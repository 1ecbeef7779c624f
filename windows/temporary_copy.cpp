#include "windows/temporary_copy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

namespace {

const char kWaitSwitch[] = "/wait=";
const char kFromSwitch[] = " /from=";
// How long the copy waits for the original to end before it goes on regardless.
const DWORD kOriginalPatience = 30000;

} // namespace

bool StartTemporaryCopy(const char* installDir) {
    PathBuffer self;
    PathBuffer temp;
    PathBuffer copy;
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    length = GetTempPathA(MAX_PATH, temp);
    // A name of its own that no other run has: GetTempFileNameA makes the file.
    if (length == 0 || length >= MAX_PATH || GetTempFileNameA(temp, "trw", 0, copy) == 0)
        return false;
    HANDLE original = nullptr;
    if (!CopyFileA(self, copy, FALSE) ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &original,
                         SYNCHRONIZE, TRUE, 0)) {
        DeleteFileA(copy);
        return false;
    }
    char commandLine[2 * MAX_PATH + 64];
    snprintf(commandLine, sizeof commandLine, "\"%s\" %s%lu%s%s", copy, kWaitSwitch,
             (unsigned long)(uintptr_t)original, kFromSwitch, installDir);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(copy, commandLine, nullptr, nullptr, TRUE, 0, nullptr, temp, &startup,
                        &started)) {
        CloseHandle(original);
        DeleteFileA(copy);
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

bool IsTemporaryCopy(const char* commandLine, PathBuffer fromDir) {
    const char* wait = strstr(commandLine, kWaitSwitch);
    const char* from = strstr(commandLine, kFromSwitch);
    if (wait == nullptr || from == nullptr || !CopyPath(fromDir, from + strlen(kFromSwitch)))
        return false;
    HANDLE original =
        reinterpret_cast<HANDLE>(uintptr_t(strtoul(wait + strlen(kWaitSwitch), nullptr, 10)));
    WaitForSingleObject(original, kOriginalPatience);
    CloseHandle(original);
    return true;
}

void RemoveCopyAtNextBoot() {
    PathBuffer self;
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        MoveFileExA(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}
