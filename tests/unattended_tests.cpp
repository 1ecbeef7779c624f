// The installer and the uninstaller run as a script runs them, from outside: their switches,
// what a silent run leaves on the machine and says, and the exit code of each way a run ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/product_files.h"
#include "shell_and_registry/link_table.h"
#include "shell_and_registry/registry_entries.h"
#include "posix/registry/wine_registry_file.h"
#include "posix/registry/wine_server.h"
#include "common/windows_api.h"
#include "setup/setup_driver.h"
#include "tests/support/command_run.h"
#include "tests/support/installer_run.h"
#include "tests/support/scripted_user.h"
#include "tests/support/expected_links.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const char kStartMenu[] = "users/tester/AppData/Roaming/Microsoft/Windows/Start Menu";

std::string Text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Unattended : public ::testing::Test {
public:
    TestMachine machine;
    const std::string log = machine.home() + "/run.log";
    const std::string damaged = machine.home() + "/Damaged-Setup";

    CommandResult Run(const std::string& program, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunCommand(argv);
    }
    CommandResult Setup(const std::vector<std::string>& arguments) {
        return Run(TRAWLIX_SAMPLE_INSTALLER, arguments);
    }
    CommandResult Uninstall(const std::vector<std::string>& arguments) {
        return Run(TRAWLIX_UNINSTALLER, arguments);
    }

    WineRegistryFile Hive() {
        WineRegistryFile hive;
        EXPECT_TRUE(hive.Parse(Text(machine.prefix() + "/system.reg")));
        return hive;
    }

    // Every file under drive_c but the user's folders that Wine's layout has anyway.
    std::vector<std::string> FilesOnC() {
        std::vector<std::string> found;
        if (!fs::exists(machine.OnDriveC("")))
            return found;
        for (const auto& entry : fs::recursive_directory_iterator(machine.OnDriveC("")))
            if (!entry.is_directory())
                found.push_back(fs::relative(entry.path(), machine.OnDriveC("")).string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(Unattended, SilentInstallMakesEverythingAndSilentRemovalTakesItAllAway) {
    CommandResult run = Setup({"/S", "/LOG=" + log, "/D=C:\\Silent", "Dir"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "");
    uint64_t bytes = 0;
    for (const ProductFile& file : kProductFiles) {
        EXPECT_EQ(ReadBytes(machine.OnDriveC("Silent Dir/") + file.name),
                  ReadBytes(std::string(TRAWLIX_SAMPLE_DIR) + "/" + file.name))
            << file.name;
        bytes += file.length;
    }
    for (const ExpectedLink& link : ExpectedLinks())
        EXPECT_TRUE(fs::exists(machine.OnDriveC(link.where))) << link.where;

    WineRegistryFile hive = Hive();
    std::string value, raw;
    const std::pair<const char*, std::string> strings[] = {
        {"DisplayName", "Trawlix - Web Spider"},
        {"UninstallString", "\"C:\\Silent Dir\\uninstall.exe\""},
        {"QuietUninstallString", "\"C:\\Silent Dir\\uninstall.exe\" /S"},
        {"DisplayIcon", "C:\\Silent Dir\\Trawlix.exe"},
        {"DisplayVersion", kProductVersion},
        {"Publisher", kPublisher},
        {"InstallLocation", "C:\\Silent Dir"},
    };
    for (const auto& expected : strings) {
        EXPECT_TRUE(hive.GetString(kUninstallKey, expected.first, &value)) << expected.first;
        EXPECT_EQ(value, expected.second);
    }
    char size[32];
    snprintf(size, sizeof size, "dword:%08x", unsigned((bytes + 1023) / 1024));
    const std::pair<const char*, std::string> dwords[] = {
        {"EstimatedSize", size}, {"NoModify", "dword:00000001"}, {"NoRepair", "dword:00000001"}};
    for (const auto& expected : dwords) {
        EXPECT_TRUE(hive.GetRawValue(kUninstallKey, expected.first, &raw)) << expected.first;
        EXPECT_EQ(raw, expected.second);
    }

    std::string logged = Text(log);
    for (const char* line :
         {"Trawlix setup 1.0: silent\n", "licence: accepted by the /S switch\n",
          "directory: C:\\Silent Dir\n", "link: C:\\users\\tester\\Desktop\\Trawlix.LNK\n",
          "registry: the uninstall entry written\n", "exit code 0\n"})
        EXPECT_TRUE(Has(logged, line)) << line << logged;

    // The user's own file in the directory is kept, and named on stderr and in the log.
    std::ofstream(machine.OnDriveC("Silent Dir/notes.txt")) << "mine";
    const std::string removalLog = machine.home() + "/removal.log";
    CommandResult removal = Uninstall({"/S", "/LOG=" + removalLog});
    EXPECT_EQ(removal.exitCode, 0) << removal.errors;
    EXPECT_EQ(removal.output, "");
    EXPECT_TRUE(Has(removal.errors, "C:\\Silent Dir\\notes.txt")) << removal.errors;
    EXPECT_TRUE(Has(Text(removalLog), "C:\\Silent Dir\\notes.txt")) << Text(removalLog);
    EXPECT_TRUE(Has(Text(removalLog), "exit code 0\n")) << Text(removalLog);
    EXPECT_EQ(FilesOnC(), std::vector<std::string>{"Silent Dir/notes.txt"});
    EXPECT_FALSE(Hive().HasKey(kUninstallKey));
}

TEST_F(Unattended, SwitchesClearTheShortcutsAndTheOptionsWouldShowTheDirectory) {
    CommandResult run = Setup({"/NOSTARTMENU", "/NODESKTOP", "/S", "/D=C:\\Plain"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(fs::exists(machine.OnDriveC(std::string(kStartMenu) + "/Trawlix.LNK")));
    EXPECT_FALSE(fs::exists(machine.OnDriveC("users/tester/Desktop/Trawlix.LNK")));
    for (const ExpectedLink& link : ExpectedLinksIn(LinkFolder::Group))
        EXPECT_TRUE(fs::exists(machine.OnDriveC(link.where))) << link.where;
    EXPECT_TRUE(fs::exists(machine.OnDriveC("Plain/trawlix.exe")));
}

// Each way a run ends, with its code; the cases that need a person at the dialogs (declined,
// cancelled: 2) run in the terminal test and the in-process driver tests.
TEST_F(Unattended, EachWayARunEndsHasItsExitCode) {
    struct Case {
        const char* what;
        std::function<void(Unattended&)> prepare;
        bool uninstaller;
        std::vector<std::string> arguments;
        int exitCode;
        std::string says;   // in stderr, or stdout for the usage
        bool writesNothing; // no file on C: and no registry
        std::function<void(Unattended&)> check = nullptr;
    };
    auto installed = [](Unattended& t) { ASSERT_EQ(t.Setup({"/S"}).exitCode, 0); };
    const Case cases[] = {
        {"installed", nullptr, false, {"/S"}, 0, "", false},
        {"the usage", nullptr, false, {"/?"}, 0, "Usage: Trawlix-Setup [/S]", true},
        {"--help", nullptr, false, {"--help"}, 0, "/NOSTARTMENU  make no Start Menu", true},
        {"an unknown switch",
         nullptr,
         false,
         {"/S", "/Q"},
         4,
         "Unknown or incomplete switch: /Q",
         true},
        {"/D= with nothing after it", nullptr, false, {"/S", "/D="}, 4, "switch: /D=", true},
        {"no terminal and no /S", nullptr, false, {}, 3, "could not show its dialogs", true},
        {"a damaged installer",
         [](Unattended& t) {
             Bytes damaged = ReadBytes(TRAWLIX_SAMPLE_INSTALLER);
             damaged[damaged.size() - 8] ^= 1;
             WriteBytes(t.damaged, damaged);
             chmod(t.damaged.c_str(), 0755);
         },
         false,
         {"/S"},
         3,
         "An error has been detected in the install file!",
         true},
        {"a directory that can't be made",
         nullptr,
         false,
         {"/S", "/D=C:\\No\\Such"},
         3,
         "Error creating installation directory",
         true},
        {"a log that exists already",
         [](Unattended& t) { std::ofstream(t.log) << "another run's"; },
         false,
         {"/S", "/LOG=" + log},
         3,
         "it exists already",
         true,
         [](Unattended& t) { EXPECT_EQ(Text(t.log), "another run's"); }},
        {"a log name that is a link",
         [](Unattended& t) { fs::create_symlink(t.machine.home() + "/target", t.log); },
         false,
         {"/S", "/LOG=" + log},
         3,
         "it exists already",
         true,
         [](Unattended& t) { EXPECT_FALSE(fs::exists(t.machine.home() + "/target")); }},
        {"a member that can't be written",
         [](Unattended& t) { fs::create_directories(t.machine.OnDriveC("Trawlix/readme.txt")); },
         false,
         {"/S"},
         1,
         "Error creating  C:\\Trawlix\\readme.txt",
         false},
        {"a link folder that can't be written",
         [](Unattended& t) {
             fs::create_directories(t.machine.OnDriveC(std::string(kStartMenu) + "/Programs"));
             std::ofstream(t.machine.OnDriveC(std::string(kStartMenu) + "/Programs/Trawlix"));
         },
         false,
         {"/S"},
         1,
         "The shortcut C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start "
         "Menu\\Programs\\Trawlix\\- Trawlix.lnk could not be written",
         false},
        {"a registry that can't be written",
         [](Unattended& t) {
             fs::create_directories(t.machine.prefix());
             std::ofstream(t.machine.prefix() + "/system.reg") << "REGEDIT4\n";
         },
         false,
         {"/S"},
         1,
         "The uninstall entry HKEY_LOCAL_MACHINE\\" + std::string(kUninstallKey) +
             " could not be written: the registry file is damaged.",
         false},
        {"uninstall: an unknown switch",
         nullptr,
         true,
         {"/D=C:\\Trawlix"},
         4,
         "Unknown or incomplete switch: /D=C:\\Trawlix",
         true},
        {"uninstall: no machine at all",
         nullptr,
         true,
         {"/S"},
         0,
         "Trawlix - Web Spider is not installed: there is no machine at",
         true,
         [](Unattended& t) { EXPECT_FALSE(fs::exists(t.machine.prefix())); }},
        {"uninstall: removed", installed, true, {"/S"}, 0, "", false},
        {"uninstall: a registry that can't be written",
         [&](Unattended& t) {
             installed(t);
             fs::remove(t.machine.prefix() + "/system.reg.lock");
             fs::create_directory(t.machine.prefix() + "/system.reg.lock");
         },
         true,
         {"/S"},
         1,
         "the uninstall entry HKEY_LOCAL_MACHINE\\" + std::string(kUninstallKey) +
             ": access is denied",
         false},
        {"uninstall: an entry that points at a drive root",
         [&](Unattended& t) {
             installed(t);
             std::string reg = Text(t.machine.prefix() + "/system.reg");
             size_t at = reg.find("\"UninstallString\"=\"\\\"C:\\\\Trawlix\\\\uninstall.exe");
             ASSERT_NE(at, std::string::npos);
             reg.replace(at, strlen("\"UninstallString\"=\"\\\"C:\\\\Trawlix\\\\"),
                         "\"UninstallString\"=\"\\\"C:\\\\");
             std::ofstream(t.machine.prefix() + "/system.reg") << reg;
             fs::copy_file(t.machine.OnDriveC("Trawlix/readme.txt"),
                           t.machine.OnDriveC("readme.txt"));
         },
         true,
         {"/S"},
         3,
         "It is the root of a drive. Nothing was removed.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(machine.prefix());
        fs::remove(log);
        if (c.prepare)
            c.prepare(*this);
        std::string program = c.uninstaller         ? TRAWLIX_UNINSTALLER
                              : fs::exists(damaged) ? damaged
                                                    : TRAWLIX_SAMPLE_INSTALLER;
        CommandResult run = Run(program, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors << run.output;
        EXPECT_TRUE(Has(run.errors + run.output, c.says)) << run.errors << run.output;
        if (c.writesNothing) {
            EXPECT_EQ(FilesOnC(), std::vector<std::string>());
            EXPECT_FALSE(fs::exists(machine.prefix() + "/system.reg"));
        }
        if (c.check)
            c.check(*this);
        fs::remove(damaged);
    }
}

// A process that holds the lock a Wine server holds on the prefix (as Wine 8 lays it out under
// $TMPDIR), so that the registry is busy: until the file untilFile holds untilText, or until it
// is ended.
class FakeWineServer {
public:
    FakeWineServer(const std::string& prefix, const std::string& untilFile = "",
                   const std::string& untilText = "") {
        fs::create_directories(prefix);
        struct stat info;
        stat(prefix.c_str(), &info);
        char name[64];
        snprintf(name, sizeof name, "/wine-Test01/server-%llx-%llx",
                 (unsigned long long)info.st_dev, (unsigned long long)info.st_ino);
        std::string serverDir = temporary_.path() + name;
        fs::create_directories(serverDir);
        std::ofstream(prefix + "/wineserver") << "wine-Test01";
        setenv("TMPDIR", temporary_.path().c_str(), 1);
        server_ = fork();
        if (server_ == 0) {
            int lock = open((serverDir + "/lock").c_str(), O_WRONLY | O_CREAT, 0600);
            struct flock held = {};
            held.l_type = F_WRLCK;
            held.l_len = 1;
            fcntl(lock, F_SETLK, &held);
            for (int i = 0; i < 12000 && (untilFile.empty() || !Has(Text(untilFile), untilText));
                 ++i)
                usleep(10000);
            _exit(0);
        }
        for (int i = 0; i < 200 && !WineServerRunning(prefix); ++i)
            usleep(10000);
    }
    ~FakeWineServer() {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        unsetenv("TMPDIR");
    }

private:
    TempDir temporary_;
    pid_t server_ = -1;

public:
    // Ends the server from any process, and waits until its lock is gone.
    void End(const std::string& prefix) {
        kill(server_, SIGKILL);
        for (int i = 0; i < 500 && WineServerRunning(prefix); ++i)
            usleep(10000);
    }
};

// No terminal at all but a display, as from a file manager: the program runs itself again in a
// terminal window and ends with the code of that run, even from an emulator that returns at once.
// Without one that can start, it says that a terminal or /S is needed.
TEST_F(Unattended, WithoutATerminalRunsInATerminalWindow) {
    TempDir bin;
    const std::string called = bin.path() + "/called";
    struct {
        const char* what;
        const char* emulator; // the script's body
        std::string program;
        int exitCode;
        const char* says;
    } const cases[] = {
        {"the installer in a window, with no terminal there either",
         "[ \"$1\" = -e ] && shift\n(\"$@\") </dev/null >/dev/null 2>&1 &\nexit 0\n",
         TRAWLIX_SAMPLE_INSTALLER, 3, ""},
        {"the uninstaller in a window", "[ \"$1\" = -e ] && shift\nexec \"$@\"\n",
         TRAWLIX_UNINSTALLER, 0, ""},
        {"an emulator that can't start", "exit 1\n", TRAWLIX_SAMPLE_INSTALLER, 3,
         "There is no terminal to show the dialogs in: run the program in one, or with /S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(called);
        std::ofstream(bin.path() + "/x-terminal-emulator")
            << "#!/bin/sh\necho \"$@\" >'" << called << "'\n"
            << c.emulator;
        chmod((bin.path() + "/x-terminal-emulator").c_str(), 0755);
        CommandResult run = RunCommand(
            {"/usr/bin/env", "DISPLAY=:97", "PATH=" + bin.path() + ":/usr/bin:/bin", c.program});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        EXPECT_TRUE(Has(run.errors, c.says)) << run.errors;
        EXPECT_EQ(Text(called).compare(0, 14, "-e /bin/sh -c "), 0) << Text(called);
        EXPECT_TRUE(Has(Text(called), c.program)) << Text(called);
    }
    // /S needs no window.
    fs::remove(called);
    CommandResult silent =
        RunCommand({"/usr/bin/env", "DISPLAY=:97", "PATH=" + bin.path() + ":/usr/bin:/bin",
                    TRAWLIX_SAMPLE_INSTALLER, "/S"});
    EXPECT_EQ(silent.exitCode, 0) << silent.errors;
    EXPECT_FALSE(fs::exists(called));
}

// Wine running on the prefix holds the registry: a silent run waits for it to end, then writes
// the entry and succeeds; it never says it installed with the entry missing.
TEST_F(Unattended, ASilentRunWaitsForWineToLetGoOfTheRegistry) {
    CommandResult run;
    {
        FakeWineServer server(machine.prefix(), log, "registry: in use; waiting\n");
        ASSERT_TRUE(WineServerRunning(machine.prefix()));
        run = Setup({"/S", "/LOG=" + log});
    }
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Has(run.errors, "Wine is running on the prefix " + machine.prefix())) << run.errors;
    EXPECT_TRUE(Has(Text(log), "registry: in use; waiting\n")) << Text(log);
    EXPECT_TRUE(Hive().HasKey(kUninstallKey));
}

// With dialogs, the user is told which prefix is busy and chooses: Retry once Wine has ended
// goes on to the end; Cancel fails the run with the entry named, and no completion dialog.
TEST_F(Unattended, WithDialogsTheUserRetriesOrCancelsWhileWineHoldsTheRegistry) {
    for (bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "Retry" : "Cancel");
        fs::remove_all(machine.prefix());
        FakeWineServer server(machine.prefix());
        std::string prefix = machine.prefix();
        RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, prefix, [&] {
            ScriptedUser user;
            user.Then("End User License Agreement", Press(DialogKey::Enter))
                .Then("Trawlix installation", Press(DialogKey::Enter))
                .Then("Install error", [&](TestDialog& dialog) {
                    if (retry)
                        server.End(prefix);
                    dialog.Press(retry ? DialogKey::Enter : DialogKey::Escape);
                });
            if (retry)
                user.Then("Installation Complete", Press(DialogKey::Enter));
            user.Install();
            int code = SetupDriver(GetModuleHandleA(nullptr));
            return user.finished() ? code : 99;
        });
        EXPECT_EQ(run.exitCode, retry ? 0 : 1) << run.messages;
        EXPECT_TRUE(Has(run.messages, "Install error: The uninstall entry HKEY_LOCAL_MACHINE\\" +
                                          std::string(kUninstallKey) +
                                          " could not be written: another program is using it."
                                          "\n\nWine is running on the Wine prefix " +
                                          prefix))
            << run.messages;
        EXPECT_EQ(fs::exists(machine.prefix() + "/system.reg") && Hive().HasKey(kUninstallKey),
                  retry);
    }
}

} // namespace
