#include "common/run_log.h"

#include <stdio.h>
#include <string.h>

#include "common/windows_api.h"
#include "common/failure_reason.h"

RunLog runLog;

bool OpenRunLog(const char* path, std::string* why) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *why = std::string("The log file ") + path + " can't be created: " +
               (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                    ? "it exists already (a log is always a new file; name another)"
                    : ReasonOf(error)) +
               ".";
        return false;
    }
    runLog.file = file;
    return true;
}

void LogStep(const std::string& line) {
    if (runLog.file == nullptr)
        return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(static_cast<HANDLE>(runLog.file), text.data(), DWORD(text.size()), &written, nullptr);
}

void Tell(const char* caption, const std::string& text) {
    std::string logged = text;
    for (size_t at = 0; (at = logged.find('\n', at)) != std::string::npos; at += 2)
        logged.insert(at + 1, "  ");
    LogStep(std::string("message: ") + logged);
    if (runLog.silent)
        fprintf(stderr, "%s: %s\n", caption, text.c_str());
    else
        MessageBoxA(nullptr, text.c_str(), caption, MB_OK);
}

int EndRun(int code) {
    LogStep("exit code " + std::to_string(code));
    if (runLog.file != nullptr) {
        CloseHandle(static_cast<HANDLE>(runLog.file));
        runLog.file = nullptr;
    }
    return code;
}
