// One whole run of the sample installer, from the integrity check to the completion dialog, by a
// scripted user on a throw-away machine: the program that the memory checker watches.
#include <stdio.h>
#include <sys/stat.h>

#include "common/product_files.h"
#include "common/windows_api.h"
#include "posix/testing/test_hooks.h"
#include "resources/resource_ids.h"
#include "setup/setup_driver.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_machine.h"

int main() {
    TestMachine machine;
    SetModuleFileForTesting(TRAWLIX_SAMPLE_INSTALLER);
    ScriptedUser user;
    user.AcceptingEveryDefault();
    user.Install();
    int code = SetupDriver(GetModuleHandleA(nullptr));
    if (code != 0 || !user.finished()) {
        fprintf(stderr, "the run ended with %d after %zu dialogs\n", code, user.seen().size());
        return 2;
    }
    // The sample's first member in data order is the last one written.
    const ProductFile& lastWritten = kProductFiles[0];
    struct stat info;
    std::string last = machine.OnDriveC("Trawlix/") + lastWritten.name;
    if (stat(last.c_str(), &info) != 0 || off_t(lastWritten.length) != info.st_size) {
        fprintf(stderr, "%s was not written whole\n", last.c_str());
        return 3;
    }
    return 0;
}
