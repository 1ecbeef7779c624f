#include "tests/support/test_machine.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace {
const char* const kVariables[] = {"WINEPREFIX", "HOME", "USER"};
}

TestMachine::TestMachine(const std::string& user)
    : prefix_(root_.path() + "/prefix"), home_(root_.path() + "/home") {
    mkdir(home_.c_str(), 0755);
    const std::string values[] = {prefix_, home_, user};
    for (int i = 0; i < 3; ++i) {
        const char* old = getenv(kVariables[i]);
        had_[i] = old != nullptr;
        saved_[i] = old != nullptr ? old : "";
        setenv(kVariables[i], values[i].c_str(), 1);
    }
}

TestMachine::~TestMachine() {
    for (int i = 0; i < 3; ++i) {
        if (had_[i])
            setenv(kVariables[i], saved_[i].c_str(), 1);
        else
            unsetenv(kVariables[i]);
    }
}

void TestMachine::SetAnsiCodePage(const std::string& acp) const {
    mkdir(prefix_.c_str(), 0755);
    FILE* hive = fopen((prefix_ + "/system.reg").c_str(), "w");
    if (hive == nullptr)
        return;
    fprintf(
        hive,
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n"
        "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage] 1734567890\n"
        "#time=1db4e5f0a2b3c4d\n\"ACP\"=\"%s\"\n\"OEMCP\"=\"437\"\n\n",
        acp.c_str());
    fclose(hive);
}

std::string TestMachine::OnDriveC(const std::string& relative) const {
    return prefix_ + "/drive_c/" + relative;
}
