#include "posix/api/win_types.h"

namespace {
thread_local DWORD lastError = 0;
}

void SetLastError(DWORD error) {
    lastError = error;
}
DWORD GetLastError() {
    return lastError;
}
