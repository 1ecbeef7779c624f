#include "posix/api/module.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "posix/machine/drives.h"
#include "posix/process/executable_path.h"
#include "posix/process/kernel_object.h"
#include "posix/process/process_hooks.h"
#include "posix/text/code_page.h"

namespace {

// A process handle holds nothing: it only says that the process was there when it was opened.
struct ProcessHandle : KernelObject {};

// Any fixed, non-null value does: nothing but our own calls ever looks at it.
HMODULE const kExecutableModule = reinterpret_cast<HMODULE>(uintptr_t(0x400000));

} // namespace

std::string ExecutableHostPath() {
    if (moduleFileStandIn != nullptr) {
        char resolved[PATH_MAX];
        return realpath(moduleFileStandIn, resolved) != nullptr ? resolved : moduleFileStandIn;
    }
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, size_t(length));
}

const char* moduleFileStandIn = nullptr;
void (*exitProcessStandIn)(unsigned exitCode) = nullptr;

DWORD GetCurrentProcessId() {
    return DWORD(getpid());
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = name != nullptr ? getenv(name) : nullptr;
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    DWORD length = DWORD(strlen(value));
    if (buffer == nullptr || size <= length)
        return length + 1;
    memcpy(buffer, value, length + 1);
    return length;
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
    if (desiredAccess != SYNCHRONIZE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (processId == 0 || processId > DWORD(INT_MAX) || kill(pid_t(processId), 0) != 0) {
        SetLastError(processId != 0 && errno == EPERM ? ERROR_ACCESS_DENIED
                                                      : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<KernelObject*>(new ProcessHandle);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::string host = ExecutableHostPath();
    if (module != nullptr || host.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::string windows = Utf8ToAnsi(WindowsPathOf(host));
    if (size == 0)
        return 0;
    // As on Windows: a path that doesn't fit is cut, terminated, and reported as size.
    if (windows.size() >= size) {
        memcpy(fileName, windows.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    memcpy(fileName, windows.c_str(), windows.size() + 1);
    return DWORD(windows.size());
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    return moduleName == nullptr ? kExecutableModule : nullptr;
}

void ExitProcess(UINT exitCode) {
    if (exitProcessStandIn != nullptr)
        exitProcessStandIn(exitCode);
    _exit(int(exitCode));
}

void PrepareProcessHeap() {
    // The installer holds a few members at a time, in buffers of up to hundreds of megabytes,
    // freed in another order than they were taken. Each large one is a mapping of its own, given
    // back when freed, as Windows does with its large heap blocks: in one heap their gaps would
    // grow the process well past the bytes it holds. The small ones stay in the heap, never
    // trimmed, so their pages are faulted in once.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}
