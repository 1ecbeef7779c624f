// Threads, critical sections and condition variables.
#pragma once

#include <pthread.h>

#include "posix/api/win_types.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define INFINITE 0xFFFFFFFFu

// Starts startAddress(parameter) on a new thread. Only a stack size of 0 (the default) and no
// creation flags are supported; anything else, or a host that can't start a thread, gives null
// with the last error set. The thread goes on when its handle is closed.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES threadAttributes, size_t stackSize,
                    LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD creationFlags,
                    DWORD* threadId);

typedef struct {
    pthread_mutex_t mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

typedef struct {
    pthread_cond_t condition;
} CONDITION_VARIABLE, *PCONDITION_VARIABLE;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// Suspends the calling thread for at least milliseconds.
void Sleep(DWORD milliseconds);

void InitializeConditionVariable(PCONDITION_VARIABLE variable);
// Leaves section, sleeps until woken (spurious wakes happen, as on Windows) and enters it again.
// Only INFINITE is supported: any other time gives FALSE with ERROR_NOT_SUPPORTED at once.
BOOL SleepConditionVariableCS(PCONDITION_VARIABLE variable, LPCRITICAL_SECTION section,
                              DWORD milliseconds);
void WakeConditionVariable(PCONDITION_VARIABLE variable);

// Of the system's description, only what the installer reads.
typedef struct {
    DWORD dwNumberOfProcessors;
} SYSTEM_INFO, *LPSYSTEM_INFO;

// The number of processors this process may run on, at least 1.
void GetSystemInfo(LPSYSTEM_INFO systemInfo);
