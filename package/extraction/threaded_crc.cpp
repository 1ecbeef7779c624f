#include "package/extraction/threaded_crc.h"

#include <zlib.h>

#include "common/windows_api.h"

namespace {

// Large enough that each crc32 call pays for itself, small enough that the file's end is shared
// among the threads.
constexpr size_t kSliceBytes = 1u << 20;
constexpr DWORD kMostThreads = 8;
// The most slices a file below 2 GiB has.
constexpr size_t kMostSlices = (size_t(1) << 31) / kSliceBytes;

// One pass at a time; kept in static storage so a helper thread still leaving the lock after its
// last slice never touches a caller's stack.
struct CrcPass {
    bool initialized;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE done;
    const unsigned char* data;
    size_t length;
    size_t slices;
    size_t nextSlice;
    DWORD helpers; // started and not yet finished
    uLong sliceCrc[kMostSlices];
} pass;

size_t SliceLength(size_t slice) {
    size_t start = slice * kSliceBytes;
    return pass.length - start < kSliceBytes ? pass.length - start : kSliceBytes;
}

// Takes slices until none is left; entered and left without the lock.
void CheckSlices() {
    EnterCriticalSection(&pass.lock);
    while (pass.nextSlice < pass.slices) {
        size_t slice = pass.nextSlice++;
        LeaveCriticalSection(&pass.lock);
        uLong crc = crc32_z(0L, pass.data + slice * kSliceBytes, SliceLength(slice));
        EnterCriticalSection(&pass.lock);
        pass.sliceCrc[slice] = crc;
    }
    LeaveCriticalSection(&pass.lock);
}

DWORD WINAPI HelperThread(LPVOID) {
    CheckSlices();
    EnterCriticalSection(&pass.lock);
    --pass.helpers;
    WakeConditionVariable(&pass.done);
    LeaveCriticalSection(&pass.lock);
    return 0;
}

DWORD HelpersWanted() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    DWORD threads =
        system.dwNumberOfProcessors < kMostThreads ? system.dwNumberOfProcessors : kMostThreads;
    // The calling thread takes slices too.
    size_t wanted = pass.slices < threads ? pass.slices : threads;
    return wanted > 1 ? DWORD(wanted - 1) : 0;
}

} // namespace

unsigned long ThreadedCrc32(const unsigned char* data, size_t length) {
    if (length <= kSliceBytes || length > kMostSlices * kSliceBytes)
        return crc32_z(0L, data, length);
    if (!pass.initialized) {
        InitializeCriticalSection(&pass.lock);
        InitializeConditionVariable(&pass.done);
        pass.initialized = true;
    }
    pass.data = data;
    pass.length = length;
    pass.slices = (length + kSliceBytes - 1) / kSliceBytes;
    pass.nextSlice = 0;
    pass.helpers = 0;
    for (DWORD wanted = HelpersWanted(); pass.helpers < wanted;) {
        // Counted under the lock, so a helper that is done at once never counts below zero.
        EnterCriticalSection(&pass.lock);
        HANDLE thread = CreateThread(nullptr, 0, HelperThread, nullptr, 0, nullptr);
        if (thread != nullptr)
            ++pass.helpers;
        LeaveCriticalSection(&pass.lock);
        if (thread == nullptr)
            break;
        CloseHandle(thread);
    }
    CheckSlices();
    EnterCriticalSection(&pass.lock);
    while (pass.helpers > 0)
        SleepConditionVariableCS(&pass.done, &pass.lock, INFINITE);
    LeaveCriticalSection(&pass.lock);
    uLong joined = 0;
    for (size_t slice = 0; slice < pass.slices; ++slice)
        joined = crc32_combine(joined, pass.sliceCrc[slice], z_off_t(SliceLength(slice)));
    return joined;
}
