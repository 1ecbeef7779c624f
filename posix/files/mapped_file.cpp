#include "posix/api/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "posix/api/kernel_object.h"
#include "posix/files/file_handle.h"
#include "posix/files/file_hooks.h"

void (*mappingNoted)(KernelObject* mapping, bool open) = nullptr;

namespace {

// munmap needs a view's length, which UnmapViewOfFile is not given.
struct View {
    size_t size;
    bool writable;
};
std::mutex viewsLock;
std::map<const void*, View> views;

// A mapping keeps its own descriptor, so the file stays open after CloseHandle of the file, as
// on Windows.
class FileMapping : public KernelObject {
public:
    FileMapping(int descriptor, size_t size, bool writable)
        : descriptor_(descriptor), size_(size), writable_(writable) {
        if (mappingNoted != nullptr)
            mappingNoted(this, true);
    }
    ~FileMapping() override {
        if (mappingNoted != nullptr)
            mappingNoted(this, false);
    }
    int descriptor() const { return descriptor_; }
    size_t size() const { return size_; }
    bool writable() const { return writable_; }
    unsigned long Close() override {
        return close(descriptor_) == 0 ? ERROR_SUCCESS : WindowsErrorOf(errno);
    }

private:
    int descriptor_;
    size_t size_;
    bool writable_;
};

// Windows' allocation granularity, where every view starts.
constexpr uint64_t kViewAlignment = 64u << 10;

} // namespace

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name) {
    FileHandle* handle = FileHandleOf(file);
    if (handle == nullptr || handle->descriptor() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (attributes != nullptr || (protect != PAGE_READONLY && protect != PAGE_READWRITE) ||
        maximumSizeHigh != 0 || maximumSizeLow != 0 || name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    bool writable = protect == PAGE_READWRITE;
    if (writable && (fcntl(handle->descriptor(), F_GETFL) & O_ACCMODE) != O_RDWR) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info;
    if (fstat(handle->descriptor(), &info) != 0) {
        SetLastError(WindowsErrorOf(errno));
        return nullptr;
    }
    if (info.st_size == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    int descriptor = fcntl(handle->descriptor(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        SetLastError(WindowsErrorOf(errno));
        return nullptr;
    }
    return static_cast<KernelObject*>(new FileMapping(descriptor, size_t(info.st_size), writable));
}

LPVOID MapViewOfFile(HANDLE fileMapping, DWORD desiredAccess, DWORD fileOffsetHigh,
                     DWORD fileOffsetLow, SIZE_T numberOfBytesToMap) {
    FileMapping* mapping =
        fileMapping == nullptr || fileMapping == INVALID_HANDLE_VALUE
            ? nullptr
            : dynamic_cast<FileMapping*>(static_cast<KernelObject*>(fileMapping));
    if (mapping == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (desiredAccess != FILE_MAP_READ && desiredAccess != FILE_MAP_WRITE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    bool writable = desiredAccess == FILE_MAP_WRITE;
    if (writable && !mapping->writable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    uint64_t offset = uint64_t(fileOffsetHigh) << 32 | fileOffsetLow;
    if (offset % kViewAlignment != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    size_t size = numberOfBytesToMap;
    if (offset > mapping->size() || (size == 0 && offset == mapping->size()) ||
        size > mapping->size() - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (size == 0)
        size = size_t(mapping->size() - offset);
    void* view = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                      writable ? MAP_SHARED : MAP_PRIVATE, mapping->descriptor(), off_t(offset));
    if (view == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : WindowsErrorOf(errno));
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(viewsLock);
    views[view] = View{size, writable};
    return view;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    size_t size;
    {
        std::lock_guard<std::mutex> hold(viewsLock);
        auto view = views.find(baseAddress);
        if (view == views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        size = view->second.size;
        views.erase(view);
    }
    munmap(const_cast<void*>(baseAddress), size);
    return TRUE;
}

BOOL VirtualUnlock(LPVOID address, SIZE_T size) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t from = uintptr_t(address) & ~(page - 1);
    uintptr_t to = (uintptr_t(address) + size + page - 1) & ~(page - 1);
    std::lock_guard<std::mutex> hold(viewsLock);
    // Dropping the pages of a private mapping written to, or of the heap, would lose their data:
    // only a read-only view's pages go, which the file gives back as they were.
    auto view = views.upper_bound(reinterpret_cast<const void*>(from));
    if (size > 0 && view != views.begin()) {
        --view;
        uintptr_t start = uintptr_t(view->first);
        if (!view->second.writable && from >= start &&
            to <= start + ((view->second.size + page - 1) & ~(page - 1)))
            madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
}
