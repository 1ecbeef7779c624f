#include "common/windows_api.h"
#include "setup/setup_driver.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return SetupDriver(instance);
}
