#include "package/verify_package.h"

#include <stdlib.h>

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

// Where the package that checks ends, or 0 when none does.
uint32_t CheckedPackageEnd(FILE* file) {
    if (fseek(file, 0, SEEK_END) != 0)
        return 0;
    long size = ftell(file);
    // No package reaches 2 GiB; past 4 GiB a 32-bit length would check only the file's start.
    if (size < 0 || uint64_t(size) > kMaxFileSize)
        return 0;
    // One extra byte keeps malloc(0) of an empty file from looking like a failed allocation.
    unsigned char* data = static_cast<unsigned char*>(malloc(size_t(size) + 1));
    if (data == nullptr)
        return 0;
    PackageSpan span;
    bool matches = fseek(file, 0, SEEK_SET) == 0 &&
                   (size == 0 || fread(data, size_t(size), 1, file) == 1) &&
                   FindPackage(data, uint64_t(size), &span, ThreadedCrc32);
    free(data);
    return matches ? uint32_t(span.end) : 0;
}

} // namespace

OpenPackage VerifyPackage() {
    PathBuffer ownPath;
    DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    // A file that can't be named whole is not a damaged one: the user is told what is wrong.
    if (length >= MAX_PATH) {
        ShowError(kLongOwnPathMessage);
        return {nullptr, 0};
    }
    OpenPackage package = {nullptr, 0};
    if (length > 0)
        package.file = OpenStream(ownPath, "rb");
    // Every read of the package is one large block or one record after a seek: a stream buffer
    // would only add a copy and a second read call to each.
    if (package.file != nullptr)
        setvbuf(package.file, nullptr, _IONBF, 0);
    if (package.file != nullptr && (package.end = CheckedPackageEnd(package.file)) != 0)
        return package;
    ShowError(kDamagedPackageMessage);
    if (package.file != nullptr)
        fclose(package.file);
    return {nullptr, 0};
}
