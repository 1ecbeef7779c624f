// Where the test library (posix/testing/) changes what the file calls do. All are null in the
// shipped programs, which then do the plain thing.
#pragma once

#include "posix/internal_header.h"

#include "posix/api/win_types.h"
#include "posix/process/kernel_object.h"

// The error DeleteFileA fails with for path instead of deleting it, or ERROR_SUCCESS.
extern DWORD (*deleteFault)(const char* path);

// Called as DeleteFileA and RemoveDirectoryA start, before they act.
extern void (*removalStarting)();

// Told of each file mapping as it opens and as it closes.
extern void (*mappingNoted)(KernelObject* mapping, bool open);
