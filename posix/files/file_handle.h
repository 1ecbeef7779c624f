// The HANDLE of an open file: its descriptor, or none for a link opened as itself (it takes no
// writes and can't be mapped).
#pragma once

#include "posix/internal_header.h"

#include <errno.h>
#include <unistd.h>

#include "posix/api/win_types.h"
#include "posix/files/host_error.h"
#include "posix/process/kernel_object.h"

class FileHandle : public KernelObject {
public:
    explicit FileHandle(int descriptor) : descriptor_(descriptor) {}
    int descriptor() const { return descriptor_; }
    unsigned long Close() override {
        return descriptor_ < 0 || close(descriptor_) == 0 ? ERROR_SUCCESS : WindowsErrorOf(errno);
    }

private:
    int descriptor_;
};

// The open file a HANDLE names, or null for any other handle.
inline FileHandle* FileHandleOf(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<FileHandle*>(static_cast<KernelObject*>(handle));
}
