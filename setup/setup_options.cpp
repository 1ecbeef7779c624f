#include "setup/setup_options.h"

SetupOptions setupOptions = {"", 1, 1, 1, 0};
HINSTANCE moduleInstance = nullptr;
