#include "posix/api/threads.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

#include <new>
#include <system_error>
#include <thread>

#include "posix/process/kernel_object.h"
#include "posix/process/process_hooks.h"

bool (*threadRefused)() = nullptr;

namespace {

// A thread handle holds nothing: the thread is detached when it starts, so closing the handle
// only frees the handle.
struct ThreadHandle : KernelObject {};

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId) {
    if (stackSize != 0 || creationFlags != 0 || startAddress == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (threadRefused != nullptr && threadRefused()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ThreadHandle* handle = new (std::nothrow) ThreadHandle;
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        std::thread([startAddress, parameter] { startAddress(parameter); }).detach();
    } catch (const std::system_error&) {
        delete handle;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr)
        *threadId = 0;
    return static_cast<KernelObject*>(handle);
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_init(&section->mutex, nullptr);
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_lock(&section->mutex);
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_unlock(&section->mutex);
}

void InitializeConditionVariable(PCONDITION_VARIABLE variable) {
    pthread_cond_init(&variable->condition, nullptr);
}

void Sleep(DWORD milliseconds) {
    struct timespec wait = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

BOOL SleepConditionVariableCS(PCONDITION_VARIABLE variable, LPCRITICAL_SECTION section,
                              DWORD milliseconds) {
    if (milliseconds != INFINITE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    pthread_cond_wait(&variable->condition, &section->mutex);
    return TRUE;
}

void WakeConditionVariable(PCONDITION_VARIABLE variable) {
    pthread_cond_signal(&variable->condition);
}

void GetSystemInfo(LPSYSTEM_INFO systemInfo) {
    cpu_set_t allowed;
    int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    systemInfo->dwNumberOfProcessors = processors < 1 ? 1 : DWORD(processors);
}
