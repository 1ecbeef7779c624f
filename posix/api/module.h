// Process and module: the executable's own path, its resources, and the immediate end.
#pragma once

#include "posix/api/win_types.h"

// The path of the running executable as a Windows path (its Z: form); module must be null.
// Returns the length copied, or size when the path was cut to fit (NUL-terminated when size > 0).
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// With a null name, the handle of the executable itself; any other name gives null.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Resources come from the compiled resource file linked into the executable. Names and types are
// either MAKEINTRESOURCEA ids or strings, matched without regard to case as on Windows.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);
DWORD SizeofResource(HMODULE module, HRSRC resource);

#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// The host's id of this process.
DWORD GetCurrentProcessId();

// The variable's value from the host's environment, with its terminator, into buffer; gives its
// length, or the size it needs (terminator counted) when size is too small, or 0 with
// ERROR_ENVVAR_NOT_FOUND when it is not set.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
#define ERROR_ENVVAR_NOT_FOUND 203L

#define SYNCHRONIZE 0x00100000L

// A handle on the process of that id while it runs (close it with CloseHandle); null with
// ERROR_INVALID_PARAMETER when no such process exists, or ERROR_ACCESS_DENIED when it runs as
// someone this process may not look at. Only SYNCHRONIZE access is supported.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);

// Ends the process at once with exitCode: no exit handlers run and stdio is not flushed.
[[noreturn]] void ExitProcess(UINT exitCode);

// Sets up the heap the way the installer uses it; this platform's main calls it before WinMain.
void PrepareProcessHeap();

// The program's entry function; this platform's main calls it with the executable's handle.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// What the program does, instead of WinMain, on a machine that can't be set up here (a Wine prefix
// that can't be used, a user name that can't be a folder): it tells problem, the cause, in its own
// words and gives its exit code. Only this platform calls it; Windows has no such machine.
int MachineUnusable(const char* problem);
