#include "setup/setup_driver.h"

#include <stdio.h>

#include <string>

#include "common/show_error.h"
#include "shell_and_registry/registry_entries.h"
#include "setup/install_shortcuts.h"
#include "package/extraction/extract.h"
#include "package/extraction/verify_package.h"
#include "resources/resource_ids.h"
#include "common/command_line.h"
#include "setup/dialog_procedures.h"
#include "common/exit_codes.h"
#include "setup/install_location.h"
#include "setup/setup_options.h"
#include "common/run_log.h"

namespace {

// A run that ends before extraction releases what the check opened.
int EndBeforeExtraction(OpenPackage package, int code) {
    ClosePackage(package);
    return EndRun(code);
}

// The usage goes where the user looks: a message box on Windows, stdout on POSIX, where the
// program is started from a shell; a silent run's line that went wrong gets it on stderr.
void ShowUsage(const std::string& before, bool silent) {
    std::string text = before + UsageText(Program::Setup);
    if (silent) {
        fprintf(stderr, "%s\n", text.c_str());
        return;
    }
#ifdef _WIN32
    MessageBoxA(nullptr, text.c_str(), "Trawlix setup", MB_OK);
#else
    printf("%s\n", text.c_str());
#endif
}

// Takes the command line's settings into setupOptions; false, with the usage shown, when the
// line is not one the installer understands.
bool TakeCommandLine(const char* arguments, CommandLine* line, int* code) {
    if (!ParseCommandLine(arguments, Program::Setup, line)) {
        ShowUsage("Unknown or incomplete switch: " + line->wrong + "\n\n", line->silent);
        *code = kExitBadCommandLine;
        return false;
    }
    if (line->usage) {
        ShowUsage("", false);
        *code = kExitDone;
        return false;
    }
    if (!line->installDir.empty() && !CopyPath(setupOptions.installDir, line->installDir.c_str())) {
        ShowUsage("The directory of /D= is longer than 259 characters.\n\n", line->silent);
        *code = kExitBadCommandLine;
        return false;
    }
    if (line->noStartMenu)
        setupOptions.startMenuShortcut = 0;
    if (line->noDesktop)
        setupOptions.desktopShortcut = 0;
    runLog.silent = line->silent;
    return true;
}

// How long a silent run waits for the registry to be free before it gives up.
const int kRegistryPatienceSeconds = 60;

// The machine's name for the user: the prefix under Wine (the POSIX machine is one too).
std::string MachineName() {
    char prefix[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return std::string("the Wine prefix ") + prefix;
    return "the default Wine prefix (~/.wine)";
}

// Writes the uninstall entry. A registry that another program holds (Wine running on the prefix
// keeps its own copy and would write it over ours) is waited for: the user ends that program and
// retries, or cancels; a silent run tries again each second for a while. Gives "" or the failure.
std::string RegisterUninstallWhenFree(uint64_t installed, bool silent) {
    for (int waited = 0;; ++waited) {
        std::string failure = RegisterUninstall(setupOptions.installDir, installed);
        if (failure.empty() || LastRegistryError() != ERROR_SHARING_VIOLATION)
            return failure;
        std::string busy = failure + "\n\nWine is running on " + MachineName() +
                           ", and holds its registry until it ends. End it (wineserver -k) or "
                           "wait until it has ended";
        if (silent) {
            if (waited == 0)
                LogStep("registry: in use; waiting");
            if (waited >= kRegistryPatienceSeconds)
                return busy + "; waited " + std::to_string(kRegistryPatienceSeconds) + " seconds.";
            Sleep(1000);
            continue;
        }
        LogStep("message: " + busy);
        if (MessageBoxA(nullptr, (busy + ", then choose Retry.").c_str(), "Install error",
                        MB_RETRYCANCEL) != IDRETRY)
            return busy + ".";
    }
}

} // namespace

int SetupDriver(HINSTANCE instance, const char* arguments) {
    moduleInstance = instance;
    CopyPath(setupOptions.installDir, kDefaultInstallDir);

    CommandLine line;
    int code;
    if (!TakeCommandLine(arguments, &line, &code))
        return code;
    std::string why;
    if (!line.logFile.empty() && !OpenRunLog(line.logFile.c_str(), &why)) {
        ShowError(why.c_str());
        return kExitCouldNotStart;
    }
    LogStep(std::string("Trawlix setup ") + kProductVersion + ": " +
            (line.silent ? "silent" : "with dialogs"));

    OpenPackage package = VerifyPackage();
    if (package.view == nullptr)
        return EndRun(kExitCouldNotStart);
    LogStep("check: the installer is whole");

    if (line.silent) {
        LogStep("licence: accepted by the /S switch");
        if (!SettleInstallLocation())
            return EndBeforeExtraction(package, kExitCouldNotStart);
    } else {
        INT_PTR accepted = ShowDialog(IDD_LICENSE, LicenseDialogProc);
        if (accepted == 0)
            return EndBeforeExtraction(package, kExitCancelled);
        // A licence that was never on screen was never accepted.
        if (accepted == -1) {
            ShowError(kNoDialogMessage);
            return EndBeforeExtraction(package, kExitCouldNotStart);
        }
        LogStep("licence: accepted");
        Location location = ChooseInstallLocation();
        if (location != Location::Ready)
            return EndBeforeExtraction(
                package, location == Location::Cancelled ? kExitCancelled : kExitCouldNotStart);
    }
    LogStep(std::string("directory: ") + setupOptions.installDir);

    uint64_t installed = ExtractAll(package, setupOptions.installDir);
    LogStep("files: " + std::to_string(installed) + " bytes written");

    if (CoInitialize(nullptr) != 0) {
        ShowError("Error initializing ShortCut creation DLLs\n Shortcuts not installed");
        return EndRun(kExitFailed);
    }
    // The entry is written even when a link failed, so the uninstaller can take the rest away.
    bool linksMade = InstallShortcuts(setupOptions);
    std::string entryFailure = RegisterUninstallWhenFree(installed, line.silent);
    RegisterAppPath(setupOptions.installDir);
    if (!entryFailure.empty())
        ShowError(entryFailure.c_str());
    if (!linksMade || !entryFailure.empty())
        return EndRun(kExitFailed);
    LogStep("registry: the uninstall entry written");

    if (!line.silent)
        ShowDialog(IDD_COMPLETE, OkCancelDialogProc);
    return EndRun(kExitDone);
}
