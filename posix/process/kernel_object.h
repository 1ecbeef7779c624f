// What a HANDLE of this layer points at: a thread or an open file, ended by CloseHandle.
#pragma once

#include "posix/internal_header.h"

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Gives the Windows error of ending the object, ERROR_SUCCESS when all went well.
    virtual unsigned long Close() { return 0; }
};
