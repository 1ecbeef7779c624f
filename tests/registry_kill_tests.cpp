// The registry file under an installer that is killed while it writes: whenever the kill lands,
// system.reg reads back whole, every value either as it was or as the installer set it, and the
// keys of other programs kept.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "common/windows_api.h"
#include "shell_and_registry/registry_entries.h"
#include "posix/registry/wine_registry_file.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trawlix";

std::string UninstallString(const std::string& dir) {
    return "\"" + dir + "\\uninstall.exe\"";
}

pid_t StartChild(const std::string& prefix, const std::function<void()>& body) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setenv("WINEPREFIX", prefix.c_str(), 1);
        body();
        _exit(0);
    }
    return child;
}

// The entries of dir other than those a prefix holds for good: what killed writers left.
std::set<std::string> Leftovers(const std::string& dir) {
    const std::set<std::string> kKept = {".",       "..",        "system.reg", "system.reg.lock",
                                         "drive_c", "dosdevices"};
    std::set<std::string> left;
    DIR* listing = opendir(dir.c_str());
    while (const dirent* entry = listing != nullptr ? readdir(listing) : nullptr)
        if (kKept.count(entry->d_name) == 0)
            left.insert(entry->d_name);
    if (listing != nullptr)
        closedir(listing);
    return left;
}

TEST(RegistryWriteKilled, AtManyPointsLeavesTheOldOrTheNewValuesWhole) {
    TempDir machine;
    std::string prefix = machine.path() + "/prefix";
    std::string hive = prefix + "/system.reg";
    pid_t first = StartChild(prefix, [] {
        RegisterUninstall("C:\\Old", 0);
        HKEY key;
        if (RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Other Vendor\\Tool", &key) == 0) {
            RegSetValueExA(key, "Keep", 0, REG_SZ, reinterpret_cast<const BYTE*>("kept"), 5);
            RegCloseKey(key);
        }
    });
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    const Bytes before = ReadBytes(hive);

    const std::set<std::string> kAllowed = {UninstallString("C:\\Old"), UninstallString("C:\\NewA"),
                                            UninstallString("C:\\NewB")};
    std::set<std::string> seen;
    size_t mostLeft = 0;
    const int kPoints = 150;
    for (int point = 0; point < kPoints; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        WriteBytes(hive, before);
        // Installs one after another, without end, so that a kill at any moment is inside one.
        pid_t child = StartChild(prefix, [] {
            for (unsigned i = 0;; ++i)
                RegisterUninstall(i % 2 == 0 ? "C:\\NewA" : "C:\\NewB", 0);
        });
        ASSERT_GT(child, 0);
        struct timespec wait = {0, long(point) * 200000L};
        nanosleep(&wait, nullptr);
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A later run clears what this one left, so they never pile up.
        mostLeft = std::max(mostLeft, Leftovers(prefix).size());
        EXPECT_LE(Leftovers(prefix).size(), 1u);

        Bytes after = ReadBytes(hive);
        WineRegistryFile file;
        ASSERT_TRUE(file.Parse(std::string(after.begin(), after.end())));
        std::string text;
        ASSERT_TRUE(file.GetString(kUninstallKey, "UninstallString", &text));
        EXPECT_EQ(kAllowed.count(text), 1u) << text;
        seen.insert(text);
        ASSERT_TRUE(file.GetString(kUninstallKey, "DisplayName", &text));
        EXPECT_EQ(text, "Trawlix - Web Spider");
        ASSERT_TRUE(file.GetString("Software\\Other Vendor\\Tool", "Keep", &text));
        EXPECT_EQ(text, "kept");
    }
    pid_t last = StartChild(prefix, [] { RegisterUninstall("C:\\NewA", 0); });
    ASSERT_EQ(waitpid(last, &status, 0), last);
    EXPECT_EQ(Leftovers(prefix), std::set<std::string>());
    // How the kills fell says nothing about the file's safety; it is only told.
    printf("%d kill points: %zu different UninstallString values seen, at most %zu unfinished "
           "copies at once\n",
           kPoints, seen.size(), mostLeft);
}

} // namespace
