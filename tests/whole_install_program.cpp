// One whole install of the sample installer, from the integrity check to the last member, in a
// throw-away prefix: the program that the memory checker watches.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "common/windows_api.h"
#include "package/extract.h"
#include "package/verify_package.h"
#include "platform/testing.h"
#include "tests/support/temp_dir.h"

int main() {
    TempDir machine;
    setenv("WINEPREFIX", (machine.path() + "/prefix").c_str(), 1);
    SetModuleFileForTesting(TRAWLIX_SAMPLE_INSTALLER);
    if (CreateDirectoryA("C:\\Trawlix", nullptr) == 0) {
        fprintf(stderr, "cannot create C:\\Trawlix in %s\n", machine.path().c_str());
        return 2;
    }
    FILE* package = VerifyPackage();
    if (package == nullptr)
        return 3;
    ExtractAll(package, "C:\\Trawlix");
    // The sample's last member in data order is the last one written.
    struct stat info;
    std::string last = machine.path() + "/prefix/drive_c/Trawlix/trawlix.exe";
    if (stat(last.c_str(), &info) != 0 || info.st_size != 378368) {
        fprintf(stderr, "%s was not written whole\n", last.c_str());
        return 4;
    }
    return 0;
}
