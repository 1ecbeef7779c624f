#include "package/extraction/verify_package.h"

#include <string.h>

#include <string>

#include "common/paths.h"
#include "common/show_error.h"
#include "common/windows_api.h"
#include "package/extraction/threaded_crc.h"
#include "package/format/package_format.h"
#include "package/format/package_span.h"

const char kDamagedPackageMessage[] = "An error has been detected in the install file!\n"
                                      "Installation aborted.\n";
const char kLongOwnPathMessage[] = "The path of this installer is longer than 259 characters.\n"
                                   "Move it to a shorter path and run it again.\n"
                                   "Installation aborted.\n";

namespace {

// Maps the file at path whole and finds the package that checks in it: the file is mapped rather
// than read because the check touches each byte once, its threads share the pages without a
// copy, and extraction reads every record and stream from the same view. False, with nothing
// kept, when no package checks; *openError is the Windows error of a file that can't be opened.
bool MapCheckedPackage(const char* path, OpenPackage* package, DWORD* openError) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *openError = GetLastError();
        return false;
    }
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
    bool matches = view != nullptr && FindPackage(view, size, &span, ThreadedCrc32);
    CloseHandle(file);
    if (matches) {
        *package = {view, uint32_t(span.end), mapping};
        return true;
    }
    ClosePackage({view, 0, mapping});
    return false;
}

std::string WhyNotOpened(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "it is not there";
    case ERROR_ACCESS_DENIED:
        return "access is denied";
    case ERROR_SHARING_VIOLATION:
        return "another program is using it";
    default:
        return "Windows error " + std::to_string(error);
    }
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
    // Wine names a program kept outside every drive by its NT path without the "\??\" in front
    // ("unix\home\..."); with "\\?\" there it opens.
    PathBuffer outside = "\\\\?\\";
    bool full = (ownPath[0] != '\0' && ownPath[1] == ':') || strncmp(ownPath, "\\\\", 2) == 0;
    if (length > 0 && !full && AppendPath(outside, ownPath))
        CopyPath(ownPath, outside);
    OpenPackage package = {nullptr, 0, nullptr};
    DWORD openError = ERROR_SUCCESS;
    if (length > 0 && MapCheckedPackage(ownPath, &package, &openError))
        return package;
    // A file that can't be opened is not a damaged one: the user is told which, and why.
    if (openError != ERROR_SUCCESS) {
        std::string message = std::string("This installer can't open its own file ") + ownPath +
                              ": " + WhyNotOpened(openError) + ".\nInstallation aborted.\n";
        ShowError(message.c_str());
        return {nullptr, 0, nullptr};
    }
    ShowError(kDamagedPackageMessage);
    return {nullptr, 0, nullptr};
}

void ClosePackage(OpenPackage package) {
    if (package.view != nullptr)
        UnmapViewOfFile(package.view);
    if (package.mapping != nullptr)
        CloseHandle(package.mapping);
}
