#include "common/windows_api.h"
#include "setup/setup_driver.h"

#ifdef _WIN32
#include "common/command_line.h"
#include "windows/dll_search_path.h"
#else
#include <string>

#include "common/show_error.h"
#include "common/exit_codes.h"
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
#ifdef _WIN32
    // WinMain's own copy of the line is the runtime's parse of it; the system's is the one read.
    (void)commandLine;
    RestrictDllSearchPath();
    return SetupDriver(instance, ArgumentsOf(GetCommandLineA()));
#else
    return SetupDriver(instance, commandLine);
#endif
}

#ifndef _WIN32
// A machine the installer can't install on ends the run before it starts: nothing was written.
int MachineUnusable(const char* problem) {
    ShowError((std::string(problem) + "\nInstallation aborted.\n").c_str());
    return kExitCouldNotStart;
}
#endif
