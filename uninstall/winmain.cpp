#include <stdio.h>

#include <string>

#include "common/windows_api.h"
#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/run_log.h"
#include "shell_and_registry/registry_entries.h"
#include "uninstall/uninstall_driver.h"

#ifndef _WIN32
#include <stdlib.h>
#include <sys/stat.h>
#endif

#ifdef _WIN32
#include <string.h>

#include "common/product_files.h"
#include "uninstall/installation.h"
#include "windows/dll_search_path.h"
#include "windows/temporary_copy.h"
#endif

namespace {

// As the installer shows it: a message box on Windows, stdout on POSIX; stderr for a silent run.
void ShowUsage(const std::string& before, bool silent) {
    std::string text = before + UsageText(Program::Uninstall);
    if (silent) {
        fprintf(stderr, "%s\n", text.c_str());
        return;
    }
#ifdef _WIN32
    MessageBoxA(nullptr, text.c_str(), kUninstallCaption, MB_OK);
#else
    printf("%s\n", text.c_str());
#endif
}

#ifndef _WIN32
// The POSIX machine is made when something is first written to it, as Wine makes a prefix; with
// none there, nothing can be installed, and asking the registry would make one.
bool MachineMissing(std::string* prefix) {
    const char* configured = getenv("WINEPREFIX");
    const char* home = getenv("HOME");
    *prefix = configured != nullptr && configured[0] != '\0'
                  ? std::string(configured)
                  : std::string(home != nullptr ? home : "") + "/.wine";
    struct stat info;
    return stat((*prefix + "/dosdevices").c_str(), &info) != 0;
}
#endif

#ifdef _WIN32
// The installed uninstaller hands the removal to a copy of itself and ends with its code. The
// copy is told the switches, with the log's full path, as its current folder is another.
bool HandOverToCopy(const CommandLine& line, int* code) {
    PathBuffer self;
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    const char* name = length > 0 && length < MAX_PATH ? strrchr(self, '\\') : nullptr;
    if (name == nullptr || !SameText(name + 1, kUninstallerFile))
        return false;
    self[name - self] = '\0';
    std::string arguments = line.silent ? "/S" : "";
    if (!line.logFile.empty()) {
        PathBuffer log;
        DWORD full = GetFullPathNameA(line.logFile.c_str(), MAX_PATH, log, nullptr);
        if (full == 0 || full >= MAX_PATH)
            return false;
        arguments += std::string(" \"/LOG=") + log + "\"";
    }
    return RunTemporaryCopy(self, arguments, code);
}
#endif

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
#ifdef _WIN32
    RestrictDllSearchPath();
    (void)commandLine;
    const char* arguments = ArgumentsOf(GetCommandLineA());
#else
    const char* arguments = commandLine;
#endif
    CommandLine line;
    if (!ParseCommandLine(arguments, Program::Uninstall, &line)) {
        ShowUsage("Unknown or incomplete switch: " + line.wrong + "\n\n", line.silent);
        return kExitBadCommandLine;
    }
    if (line.usage) {
        ShowUsage("", false);
        return kExitDone;
    }
    runLog.silent = line.silent;
    int code;
#ifdef _WIN32
    if (line.fromDir.empty() && HandOverToCopy(line, &code))
        return code;
#else
    std::string prefix;
    if (MachineMissing(&prefix)) {
        Tell(kUninstallCaption, std::string(kDisplayName) +
                                    " is not installed: there is no machine at " + prefix + ".");
        return kExitDone;
    }
#endif
    std::string why;
    if (!line.logFile.empty() && !OpenRunLog(line.logFile.c_str(), &why)) {
        Tell(kUninstallCaption, why);
        return kExitCouldNotStart;
    }
    code = UninstallDriver(instance, line.fromDir.empty() ? nullptr : line.fromDir.c_str());
#ifdef _WIN32
    if (!line.fromDir.empty())
        RemoveCopyAtNextBoot();
#endif
    return code;
}

#ifndef _WIN32
// A machine it can't look at is a place the uninstaller must not act on: nothing was removed.
int MachineUnusable(const char* problem) {
    std::string text = std::string(problem) + "\nNothing was removed.";
    MessageBoxA(nullptr, text.c_str(), kUninstallCaption, MB_OK);
    return kUninstallRefused;
}
#endif
