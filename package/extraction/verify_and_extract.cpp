#include "package/extraction/extract.h"

bool VerifyAndExtractAll(const char* installDir) {
    OpenPackage package = VerifyPackage();
    if (package.view == nullptr)
        return false;
    ExtractAll(package, installDir);
    return true;
}
