#include "tests/support/test_machine.h"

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

std::string TestMachine::OnDriveC(const std::string& relative) const {
    return prefix_ + "/drive_c/" + relative;
}
