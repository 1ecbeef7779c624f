// Process start-up: the C runtime's main hands over to WinMain, as the Windows runtime does.
#include <stdio.h>

#include <string>

#include "posix/api/dialogs.h"
#include "posix/api/module.h"
#include "posix/dialogs/terminal_screen.h"
#include "posix/files/windows_path.h"

int main() {
    PrepareProcessHeap();
    // A machine that can't be set up is told as what it is, before the installer runs and with
    // nothing made on it, instead of ending later in a message about something else.
    std::string problem = MachineProblem();
    if (!problem.empty()) {
        std::string text = problem + "\nInstallation aborted.\n";
        MessageBoxA(nullptr, text.c_str(), "Install error", MB_OK);
        // A box shown on the terminal is gone when the run ends; the cause stays on stderr.
        if (terminal_screen::Available())
            fprintf(stderr, "Install error: %s", text.c_str());
        return 1;
    }
    char commandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, 1);
}
