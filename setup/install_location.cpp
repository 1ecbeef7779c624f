#include "setup/install_location.h"

#include "common/show_error.h"
#include "resources/resource_ids.h"
#include "setup/dialog_procedures.h"
#include "setup/setup_options.h"

#include <string.h>

#include <string>

#include "common/paths.h"
#include "package/extraction/member_file.h"
#include "common/failure_reason.h"

namespace {

const char kCreateFailedMessage[] = "Error creating installation directory\n\n"
                                    "Please try a different name";

// Every path built later is the directory, a backslash and a name of at most 32 characters;
// a directory that leaves no room for them is refused here, before anything is made.
bool LeavesRoomForMembers(const char* dir) {
    return strlen(dir) + 1 + kLongestNameInInstallDir < MAX_PATH;
}

// The directory is used, shown and stored as the full path Windows makes of what was typed, so a
// relative name means in the links and the uninstall entry what it meant here; a trailing
// backslash goes, as one is put between it and each name joined to it (a root keeps its own).
bool MakeFullPath(char* dir) {
    PathBuffer full;
    DWORD length = GetFullPathNameA(dir, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return false;
    while (length > 3 && full[length - 1] == '\\')
        full[--length] = '\0';
    memcpy(dir, full, length + 1);
    return true;
}

bool Exists(const char* path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

} // namespace

Location ChooseInstallLocation() {
    while (setupOptions.locationReady == 0) {
        INT_PTR chosen = ShowDialog(IDD_OPTIONS, OptionsDialogProc);
        if (chosen == 0)
            return Location::Cancelled;
        if (chosen == -1) {
            ShowError(kNoDialogMessage);
            return Location::NoDialog;
        }
        if (!MakeFullPath(setupOptions.installDir) ||
            !LeavesRoomForMembers(setupOptions.installDir)) {
            ShowError(kCreateFailedMessage);
            continue;
        }
        if (Exists(setupOptions.installDir)) {
            INT_PTR replace = ShowDialog(IDD_REPLACE, OkCancelDialogProc);
            // A question that never reached the screen is no confirmation.
            if (replace == -1) {
                ShowError(kNoDialogMessage);
                return Location::NoDialog;
            }
            if (replace != 0)
                setupOptions.locationReady = 1;
        } else if (CreateDirectoryA(setupOptions.installDir, nullptr) == 1) {
            setupOptions.locationReady = 1;
        } else {
            ShowError(kCreateFailedMessage);
        }
    }
    return Location::Ready;
}

bool SettleInstallLocation() {
    if (!MakeFullPath(setupOptions.installDir) || !LeavesRoomForMembers(setupOptions.installDir)) {
        ShowError((std::string(kCreateFailedMessage) + "\n\n" + setupOptions.installDir +
                   ": the path is too long, or no path.")
                      .c_str());
        return false;
    }
    if (!Exists(setupOptions.installDir) &&
        CreateDirectoryA(setupOptions.installDir, nullptr) != 1) {
        ShowError((std::string(kCreateFailedMessage) + "\n\n" + setupOptions.installDir + ": " +
                   ReasonOf(GetLastError()) + ".")
                      .c_str());
        return false;
    }
    setupOptions.locationReady = 1;
    return true;
}
