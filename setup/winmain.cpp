#include "common/windows_api.h"
#include "setup/setup_driver.h"

#ifdef _WIN32
#include "windows/dll_search_path.h"
#else
#include <string>

#include "common/show_error.h"
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#ifdef _WIN32
    RestrictDllSearchPath();
#endif
    return SetupDriver(instance);
}

#ifndef _WIN32
// A machine the installer can't install on ends the run as its fatal errors do.
int MachineUnusable(const char* problem) {
    ShowError((std::string(problem) + "\nInstallation aborted.\n").c_str());
    return 1;
}
#endif
