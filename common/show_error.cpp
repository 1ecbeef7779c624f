#include "common/show_error.h"

#include "common/windows_api.h"

void ShowError(const char* text) {
    MessageBoxA(nullptr, text, "Install error", MB_OK);
}
