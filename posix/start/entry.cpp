// Process start-up: the C runtime's main hands over to WinMain, as the Windows runtime does.
#include <stdio.h>

#include <string>

#include "posix/api/module.h"
#include "posix/dialogs/terminal_screen.h"
#include "posix/machine/prefix.h"

int main() {
    PrepareProcessHeap();
    // A machine that can't be set up is told as what it is, before the program runs and with
    // nothing made on it, instead of ending later in a message about something else.
    std::string problem = MachineProblem();
    if (!problem.empty()) {
        int code = MachineUnusable(problem.c_str());
        // A box shown on the terminal is gone when the run ends; the cause stays on stderr.
        if (terminal_screen::Available())
            fprintf(stderr, "%s\n", problem.c_str());
        return code;
    }
    char commandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, 1);
}
