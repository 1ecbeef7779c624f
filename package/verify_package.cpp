#include "package/verify_package.h"

#include "common/paths.h"
#include "common/show_error.h"
#include "common/windows_api.h"
#include "package/threaded_crc.h"
#include "package/package_format.h"
#include "package/package_span.h"

const char kDamagedPackageMessage[] = "An error has been detected in the install file!\n"
                                      "Installation aborted.\n";
const char kLongOwnPathMessage[] = "The path of this installer is longer than 259 characters.\n"
                                   "Move it to a shorter path and run it again.\n"
                                   "Installation aborted.\n";

namespace {

// Where the package that checks ends in the file at path, or 0 when none does; its mapping in
// *kept when it does. The file is mapped rather than read: the check touches each byte once,
// its threads share the pages without a copy, and extraction maps large members again from it.
uint32_t CheckedPackageEnd(const char* path, HANDLE* kept) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(file, &sizeHigh);
    uint64_t size = uint64_t(sizeHigh) << 32 | sizeLow;
    // No package reaches 2 GiB; past 4 GiB a 32-bit length would check only the file's start.
    // A failure gives a low half of all ones, which no size below 2 GiB has.
    bool sized = sizeLow != 0xFFFFFFFF && size <= kMaxFileSize;
    // An empty file can't be mapped; it holds no package either.
    HANDLE mapping = sized && size > 0
                         ? CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr)
                         : nullptr;
    const unsigned char* view =
        mapping != nullptr
            ? static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))
            : nullptr;
    PackageSpan span;
    bool matches =
        sized && (size == 0 || view != nullptr) && FindPackage(view, size, &span, ThreadedCrc32);
    if (view != nullptr)
        UnmapViewOfFile(view);
    if (matches)
        *kept = mapping;
    else if (mapping != nullptr)
        CloseHandle(mapping);
    CloseHandle(file);
    return matches ? uint32_t(span.end) : 0;
}

} // namespace

OpenPackage VerifyPackage() {
    PathBuffer ownPath;
    DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    // A file that can't be named whole is not a damaged one: the user is told what is wrong.
    if (length >= MAX_PATH) {
        ShowError(kLongOwnPathMessage);
        return {nullptr, 0, nullptr};
    }
    OpenPackage package = {nullptr, 0, nullptr};
    if (length > 0)
        package.file = OpenStream(ownPath, "rb");
    // Every read of the package is one large block or one record after a seek: a stream buffer
    // would only add a copy and a second read call to each.
    if (package.file != nullptr)
        setvbuf(package.file, nullptr, _IONBF, 0);
    if (package.file != nullptr &&
        (package.end = CheckedPackageEnd(ownPath, &package.mapping)) != 0)
        return package;
    ShowError(kDamagedPackageMessage);
    if (package.file != nullptr)
        fclose(package.file);
    return {nullptr, 0, nullptr};
}

void ClosePackage(OpenPackage package) {
    if (package.mapping != nullptr)
        CloseHandle(package.mapping);
    fclose(package.file);
}
