// A Windows-style machine of a test's own: a fresh prefix, home and user name in the environment
// for as long as the object lives, so nothing reaches the real home.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

class TestMachine {
public:
    explicit TestMachine(const std::string& user = "tester");
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    const std::string& prefix() const { return prefix_; }
    const std::string& home() const { return home_; }
    // The host path of a Windows path under C:, given with / separators ("users/tester").
    std::string OnDriveC(const std::string& relative) const;
    // Gives the machine a registry that names this ANSI code page, as Wine writes it; to be
    // called before the machine is first used.
    void SetAnsiCodePage(const std::string& acp) const;

private:
    TempDir root_;
    std::string prefix_;
    std::string home_;
    std::string saved_[3];
    bool had_[3];
};
