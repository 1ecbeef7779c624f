#include "package/verify_package.h"

#include <stdlib.h>

#include <zlib.h>

#include "common/paths.h"
#include "common/show_error.h"
#include "common/windows_api.h"
#include "package/package_format.h"

const char kDamagedPackageMessage[] = "An error has been detected in the install file!\n"
                                      "Installation aborted.\n";

namespace {

bool CrcMatches(FILE* file) {
    if (fseek(file, -4, SEEK_END) != 0)
        return false;
    long covered = ftell(file);
    unsigned char stored[4];
    if (covered < 0 || fread(stored, 4, 1, file) != 1)
        return false;
    // No package reaches 2 GiB; past 4 GiB a 32-bit length would check only the file's start.
    if (uint64_t(covered) > kMaxFileSize - 4)
        return false;
    // One extra byte keeps malloc(0) of a 4-byte file from looking like a failed allocation.
    unsigned char* data = static_cast<unsigned char*>(malloc(size_t(covered) + 1));
    if (data == nullptr)
        return false;
    bool read = fseek(file, 0, SEEK_SET) == 0 &&
                (covered == 0 || fread(data, size_t(covered), 1, file) == 1);
    uLong crc = read ? crc32(0L, data, uInt(covered)) : 0;
    free(data);
    return read && crc == ReadLE32(stored);
}

} // namespace

FILE* VerifyPackage() {
    PathBuffer ownPath;
    DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    FILE* package = nullptr;
    if (length > 0 && length < MAX_PATH)
        package = OpenStream(ownPath, "rb");
    // Every read of the package is one large block or one record after a seek: a stream buffer
    // would only add a copy and a second read call to each.
    if (package != nullptr)
        setvbuf(package, nullptr, _IONBF, 0);
    if (package != nullptr && CrcMatches(package))
        return package;
    ShowError(kDamagedPackageMessage);
    if (package != nullptr)
        fclose(package);
    return nullptr;
}
