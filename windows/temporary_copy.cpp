#include "windows/temporary_copy.h"

#include <windows.h>

namespace {

bool TemporaryName(PathBuffer name) {
    PathBuffer temp;
    DWORD length = GetTempPathA(MAX_PATH, temp);
    // A name of its own that no other run has: GetTempFileNameA makes the file.
    return length > 0 && length < MAX_PATH && GetTempFileNameA(temp, "trw", 0, name) != 0;
}

} // namespace

bool RunTemporaryCopy(const char* installDir, const std::string& copyArguments, int* code) {
    PathBuffer self;
    PathBuffer copy;
    PathBuffer temp;
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !TemporaryName(copy))
        return false;
    GetTempPathA(MAX_PATH, temp);
    if (!CopyFileA(self, copy, FALSE)) {
        DeleteFileA(copy);
        return false;
    }
    std::string commandLine =
        std::string("\"") + copy + "\" " + copyArguments + " /from=" + installDir;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // A silent removal tells what it kept on stderr: the copy writes to this program's streams.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(copy, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, temp, &startup,
                        &started)) {
        DeleteFileA(copy);
        return false;
    }
    CloseHandle(started.hThread);
    // A current directory inside the installation would keep its folder from being removed.
    SetCurrentDirectoryA(temp);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(started.hProcess, &exitCode);
    CloseHandle(started.hProcess);
    *code = int(exitCode);
    return true;
}

bool MoveAsideUntilReboot(const char* path) {
    PathBuffer aside;
    if (!TemporaryName(aside))
        return false;
    if (!MoveFileExA(path, aside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(aside);
        return false;
    }
    MoveFileExA(aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return true;
}

void RemoveCopyAtNextBoot() {
    PathBuffer self;
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        MoveFileExA(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}
