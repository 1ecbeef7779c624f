#include "common/windows_api.h"
#include "setup/setup_driver.h"

#ifdef _WIN32
#include "windows/dll_search_path.h"
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#ifdef _WIN32
    RestrictDllSearchPath();
#endif
    return SetupDriver(instance);
}
