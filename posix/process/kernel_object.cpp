#include "posix/process/kernel_object.h"

#include "posix/api/kernel_object.h"

BOOL CloseHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    KernelObject* object = static_cast<KernelObject*>(handle);
    DWORD error = DWORD(object->Close());
    delete object;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
