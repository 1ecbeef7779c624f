#include "common/show_error.h"

#include "common/run_log.h"

void ShowError(const char* text) {
    Tell("Install error", text);
}
