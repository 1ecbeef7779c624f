// The handles of kernel objects: threads (threads.h) and open files (file_system.h).
#pragma once

#include "posix/api/win_types.h"

// Ends the object and closes its handle. A null or invalid handle gives FALSE with
// ERROR_INVALID_HANDLE; an object that could not end cleanly (a file whose last writes failed)
// gives FALSE with that error, its handle closed all the same.
BOOL CloseHandle(HANDLE handle);
