// The POSIX installer on a machine it can't set up: the run ends with the real cause named, on
// stderr and in its message, never as a damaged install file, and with nothing made on disk.
// A damaged install file leaves the disk as untouched. The uninstaller, on the same machines,
// says so in its own words.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/host_tree.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char kDamaged[] = "An error has been detected in the install file!";
const char kNoDialog[] = "Install error:"; // the licence can't be shown without a terminal

struct MachineCase {
    std::string name;
    std::vector<std::string> environment; // for env(1): NAME=VALUE, or -u NAME
    std::string installer;                // where the sample installer is run from
    int exitCode;
    std::vector<std::string> says; // each is in stderr
};

TEST(MachineThatCannotBeSetUp, NamesTheCauseAndMakesNothing) {
    TempDir scratch;
    const std::string root = scratch.path();
    WriteBytes(root + "/plain-file", TextBytes("not a prefix"));
    fs::create_directory(root + "/home");
    fs::create_directory(root + "/empty-prefix");
    std::string deep = root;
    while (deep.size() < 280)
        deep += "/a-folder-that-makes-the-path-long";
    fs::create_directories(deep);
    fs::copy_file(TRAWLIX_SAMPLE_INSTALLER, deep + "/Trawlix-Setup");
    fs::permissions(deep + "/Trawlix-Setup", fs::perms::owner_exec, fs::perm_options::add);
    Bytes damaged = ReadBytes(TRAWLIX_SAMPLE_INSTALLER);
    // The trailer's reserved word: the stub, a program that must still start, is left whole.
    damaged[damaged.size() - 8] ^= 1;
    WriteBytes(root + "/Damaged-Setup", damaged);
    fs::permissions(root + "/Damaged-Setup", fs::perms::owner_exec, fs::perm_options::add);
    const std::string sample = TRAWLIX_SAMPLE_INSTALLER;
    const std::string prefix = "WINEPREFIX=" + root + "/empty-prefix";
    const std::string home = "HOME=" + root + "/home";
    // Prefixes whose drives are not as Wine makes them: each has dosdevices with c: as named.
    auto prefixWithC = [&](const std::string& name, const char* cTarget) {
        fs::create_directories(root + "/" + name + "/dosdevices");
        fs::create_directories(root + "/" + name + "/drive_c");
        if (cTarget != nullptr)
            fs::create_symlink(cTarget, root + "/" + name + "/dosdevices/c:");
        return "WINEPREFIX=" + root + "/" + name;
    };
    WriteBytes(root + "/a-file", TextBytes("not a drive"));
    const std::string noZ = prefixWithC("no-z", "../drive_c");
    const std::string cIsFile = prefixWithC("c-is-file", "../../a-file");
    const std::string cIsNothing = prefixWithC("c-is-nothing", "../no-such-folder");
    const std::string noC = prefixWithC("no-c", nullptr);
    const std::string cPlain = prefixWithC("c-plain", nullptr);
    WriteBytes(root + "/c-plain/dosdevices/c:", TextBytes("a file named c:"));

    const std::vector<MachineCase> cases = {
        {"prefix is a plain file",
         {"WINEPREFIX=" + root + "/plain-file", home},
         sample,
         3,
         {root + "/plain-file", "not a folder"}},
        {"prefix's folder is missing",
         {"WINEPREFIX=" + root + "/missing/prefix", home},
         sample,
         3,
         {root + "/missing/prefix", "No such file or directory"}},
        {"no usable home",
         {"-u", "WINEPREFIX", "HOME=" + root + "/no-home"},
         sample,
         3,
         {root + "/no-home/.wine", "No such file or directory"}},
        {"user name climbing out of C:\\users",
         {prefix, home, "USER=../../evil"},
         sample,
         3,
         {"\"../../evil\"", "not a valid folder name"}},
        {"user name of a device",
         {prefix, home, "USER=con"},
         sample,
         3,
         {"\"con\"", "not a valid folder name"}},
        {"installer's path over 259 characters",
         {prefix, home},
         deep + "/Trawlix-Setup",
         3,
         {"longer than 259 characters"}},
        {"drive C: a link to a file",
         {cIsFile, home},
         sample,
         3,
         {"drive C:", root + "/c-is-file/dosdevices/c:", "not a folder"}},
        {"drive C: a link to nothing",
         {cIsNothing, home},
         sample,
         3,
         {"drive C:", root + "/c-is-nothing/dosdevices/c:", "No such file or directory"}},
        {"drive C: a plain file",
         {cPlain, home},
         sample,
         3,
         {"drive C:", root + "/c-plain/dosdevices/c:", "not a folder"}},
        {"no drive C:", {noC, home}, sample, 3, {"drive C:", root + "/no-c/dosdevices/c:"}},
        {"a user name outside the code page",
         {prefix, home, "USER=\u042F\u043A\u043E\u0432"},
         sample,
         3,
         {"\"????\" holds U+042F", "code page 1252"}},
        // Kept outside every drive, the installer still reads its own file.
        {"a prefix without Z:", {noZ, home}, sample, 3, {kNoDialog}},
        {"a damaged install file", {prefix, home}, root + "/Damaged-Setup", 3, {kDamaged}},
        {"a healthy machine", {prefix, home}, sample, 3, {kNoDialog}},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, TreeEntry> before = SnapshotTree(root);
        std::vector<std::string> argv = {"/usr/bin/env"};
        argv.insert(argv.end(), c.environment.begin(), c.environment.end());
        argv.push_back(c.installer);
        CommandResult run = RunCommand(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        for (const std::string& text : c.says)
            EXPECT_NE(run.errors.find(text), std::string::npos) << text << "\n" << run.errors;
        if (c.says[0] != kDamaged) {
            EXPECT_EQ(run.errors.find(kDamaged), std::string::npos) << run.errors;
        }
        EXPECT_EQ(TreeChanges(before, SnapshotTree(root), [](const std::string&) { return false; }),
                  "");
    }
}

// The uninstaller links the same start-up, and tells the same causes in its own words and with
// its own code: nothing was removed.
TEST(MachineThatCannotBeSetUp, IsToldByTheUninstallerAsItsOwnRefusal) {
    TempDir scratch;
    const std::string root = scratch.path();
    WriteBytes(root + "/plain-file", TextBytes("not a prefix"));
    std::map<std::string, TreeEntry> before = SnapshotTree(root);
    CommandResult run = RunCommand({"/usr/bin/env", "WINEPREFIX=" + root + "/plain-file",
                                    "HOME=" + root, TRAWLIX_UNINSTALLER});
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    EXPECT_EQ(run.errors, "Trawlix uninstall: The Wine prefix " + root +
                              "/plain-file is not a folder.\nNothing was removed.\n");
    EXPECT_EQ(TreeChanges(before, SnapshotTree(root), [](const std::string&) { return false; }),
              "");
}

} // namespace
