#include "package/extract.h"

bool VerifyAndExtractAll(const char* installDir) {
    OpenPackage package = VerifyPackage();
    if (package.file == nullptr)
        return false;
    ExtractAll(package, installDir);
    return true;
}
