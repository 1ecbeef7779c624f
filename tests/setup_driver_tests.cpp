// Whole runs of the installer, from the integrity check to the completion dialog, with a
// scripted user in each dialog: what the run leaves on the machine and how it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/product_files.h"
#include "common/windows_api.h"
#include "shell_and_registry/link_table.h"
#include "shell_and_registry/registry_entries.h"
#include "posix/testing/test_hooks.h"
#include "posix/registry/wine_registry_file.h"
#include "resources/resource_ids.h"
#include "setup/setup_driver.h"
#include "tests/support/expected_links.h"
#include "tests/support/installer_run.h"
#include "tests/support/package_builder.h"
#include "tests/support/scripted_user.h"
#include "tests/support/shell_link_reader.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const char kLicence[] = "End User License Agreement";
const char kOptions[] = "Trawlix installation";
const char kComplete[] = "Installation Complete";

const std::vector<ExpectedLink> kStartMenuAndDesktop = {ExpectedLinkOf(kLinkTable[0]),
                                                        ExpectedLinkOf(kLinkTable[1])};
const std::vector<ExpectedLink> kGroup = ExpectedLinksIn(LinkFolder::Group);

ScriptedUser::Step ClearBothBoxesAndInstall() {
    return [](TestDialog& dialog) {
        for (int box : {IDC_START_MENU_SHORTCUT, IDC_DESKTOP_SHORTCUT}) {
            EXPECT_TRUE(TabTo(dialog, box));
            dialog.Press(DialogKey::Space);
        }
        dialog.Press(DialogKey::Enter);
    };
}

class WholeRun : public ::testing::Test {
protected:
    TestMachine machine;

    // Runs the sample installer with the user's steps; records the titles the user saw.
    RunResult Run(const std::vector<std::pair<std::string, ScriptedUser::Step>>& steps,
                  const ComFaultsForTesting& faults = {},
                  const std::string& installer = TRAWLIX_SAMPLE_INSTALLER) {
        std::string seenPath = machine.home() + "/seen";
        return RunInChild(installer, machine.prefix(), [&] {
            SetComFaultsForTesting(faults);
            ScriptedUser user;
            for (const auto& step : steps)
                user.Then(step.first, step.second);
            user.Install();
            int code = SetupDriver(GetModuleHandleA(nullptr));
            std::ofstream seen(seenPath);
            for (const std::string& title : user.seen())
                seen << title << "\n";
            return code;
        });
    }

    std::string Seen() {
        std::ifstream seen(machine.home() + "/seen");
        return std::string(std::istreambuf_iterator<char>(seen), std::istreambuf_iterator<char>());
    }

    void ExpectLinks(const std::vector<ExpectedLink>& links) {
        for (const ExpectedLink& link : links) {
            ShellLinkView view;
            std::string what;
            ASSERT_TRUE(ReadShellLink(ReadFileBytes(machine.OnDriveC(link.where)), &view, &what))
                << link.where << ": " << what;
            EXPECT_EQ(view.localBasePath, link.target) << link.where;
            EXPECT_EQ(view.name, Widen(link.description)) << link.where;
        }
    }

    std::vector<std::string> LinkFiles() {
        std::vector<std::string> found;
        if (!fs::exists(machine.OnDriveC("users")))
            return found;
        for (const auto& entry : fs::recursive_directory_iterator(machine.OnDriveC("users")))
            if (entry.is_regular_file())
                found.push_back(fs::relative(entry.path(), machine.OnDriveC("")).string());
        std::sort(found.begin(), found.end());
        return found;
    }

    std::vector<std::string> Expected(const std::vector<std::vector<ExpectedLink>>& sets) {
        std::vector<std::string> paths;
        for (const auto& set : sets)
            for (const ExpectedLink& link : set)
                paths.push_back(link.where);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    bool UninstallEntry(std::string* name, std::string* command) {
        std::ifstream file(machine.prefix() + "/system.reg");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        WineRegistryFile hive;
        return hive.Parse(text) && hive.GetString(kUninstallKey, "DisplayName", name) &&
               hive.GetString(kUninstallKey, "UninstallString", command);
    }

    bool AllFilesInstalled() {
        for (const ProductFile& file : kProductFiles)
            if (ReadBytes(machine.OnDriveC("Trawlix/") + file.name) !=
                ReadBytes(std::string(TRAWLIX_SAMPLE_DIR) + "/" + file.name))
                return false;
        return true;
    }
};

TEST_F(WholeRun, WithTheDefaultsMakesEverything) {
    RunResult run = Run({{kLicence, Press(DialogKey::Enter)},
                         {kOptions, Press(DialogKey::Enter)},
                         {kComplete, Press(DialogKey::Enter)}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(Seen(), std::string(kLicence) + "\n" + kOptions + "\n" + kComplete + "\n");
    EXPECT_TRUE(AllFilesInstalled());
    ExpectLinks(kStartMenuAndDesktop);
    ExpectLinks(kGroup);
    EXPECT_EQ(LinkFiles(), Expected({kStartMenuAndDesktop, kGroup}));
    std::string name, command;
    ASSERT_TRUE(UninstallEntry(&name, &command));
    EXPECT_EQ(name, "Trawlix - Web Spider");
    EXPECT_EQ(command, "\"C:\\Trawlix\\uninstall.exe\"");
}

TEST_F(WholeRun, WithBothBoxesClearedStillMakesTheProgramGroupAndTheEntry) {
    RunResult run = Run({{kLicence, Press(DialogKey::Enter)},
                         {kOptions, ClearBothBoxesAndInstall()},
                         {kComplete, Press(DialogKey::Escape)}});
    EXPECT_EQ(run.exitCode, 0);
    ExpectLinks(kGroup);
    EXPECT_EQ(LinkFiles(), Expected({kGroup}));
    std::string name, command;
    EXPECT_TRUE(UninstallEntry(&name, &command));
}

// Every member is out before COM is started, so a COM failure leaves a complete directory.
TEST_F(WholeRun, ComThatCannotStartLeavesTheFilesAndNothingElse) {
    ComFaultsForTesting faults;
    faults.initializeResult = E_FAIL;
    RunResult run =
        Run({{kLicence, Press(DialogKey::Enter)}, {kOptions, Press(DialogKey::Enter)}}, faults);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, "Install error: Error initializing ShortCut creation DLLs\n"
                            " Shortcuts not installed\n");
    EXPECT_EQ(Seen(), std::string(kLicence) + "\n" + kOptions + "\nInstall error\n");
    EXPECT_TRUE(AllFilesInstalled());
    EXPECT_EQ(LinkFiles(), std::vector<std::string>());
    std::string name, command;
    EXPECT_FALSE(UninstallEntry(&name, &command));
}

// A link that can't be written is named with its cause, and the run ends as failed, never with
// the completion dialog; the entry is still written, so the uninstaller can take the rest away.
TEST_F(WholeRun, ALinkThatCannotBeWrittenIsNamedAndTheRunFails) {
    struct Case {
        const char* what;
        ComFaultsForTesting faults;
        std::string message;
        std::vector<std::string> links;
    };
    ComFaultsForTesting desktopSave;
    desktopSave.failingSavePath = "Desktop";
    ComFaultsForTesting noClass;
    noClass.shellLinkClassMissing = true;
    const Case cases[] = {
        {"the Desktop link's save fails", desktopSave,
         "The shortcut C:\\users\\tester\\Desktop\\Trawlix.LNK could not be written: access is "
         "denied (it may be read-only or in use).",
         Expected({{kStartMenuAndDesktop[0]}})},
        {"no shell link class",
         noClass,
         "The shortcut C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start "
         "Menu\\Trawlix.LNK could not be written: the system has no shell link object.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(machine.prefix());
        RunResult run = Run(
            {{kLicence, Press(DialogKey::Enter)}, {kOptions, Press(DialogKey::Enter)}}, c.faults);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.messages, "Install error: " + c.message + "\n");
        EXPECT_EQ(Seen(), std::string(kLicence) + "\n" + kOptions + "\nInstall error\n");
        EXPECT_EQ(LinkFiles(), c.links);
        std::string name, command;
        EXPECT_TRUE(UninstallEntry(&name, &command));
    }
}

// The user types over the directory (UTF-8, a BackSpace character erasing one); the installer
// takes it in the machine's code page, as the Windows build does under Wine on the same machine.
TEST(TypedDirectories, InstallUnderTheNameTheCodePageGivesIt) {
    const std::string longName = "C:\\" + [] {
        std::string letters;
        for (int i = 0; i < 10; ++i)
            letters += "\xC3\xBC";
        return letters + std::string(213, 'A');
    }();
    const char kReplace[] = "Destination already exists!";
    struct Case {
        const char* what;
        const char* codePage; // "" when the registry names none
        const char* existing; // a folder under C: before the run
        std::string typed;
        std::vector<std::string> dialogs; // after the options
        int exitCode;
        std::string messages;
        std::string folder;   // under drive_c, UTF-8
        std::string command;  // the uninstall command, as the registry holds it (UTF-8)
        std::string linkPath; // the Desktop link's local path, in the code page
    };
    const Case cases[] = {
        {"ASCII",
         "",
         "",
         "C:\\Web Spider",
         {kComplete},
         0,
         "",
         "Web Spider",
         "\"C:\\Web Spider\\uninstall.exe\"",
         "C:\\Web Spider\\Trawlix.exe"},
        {"a letter of 1252",
         "",
         "",
         "C:\\Pr\xC3\xBC"
         "fung",
         {kComplete},
         0,
         "",
         "Pr\xC3\xBC"
         "fung",
         "\"C:\\Pr\xC3\xBC"
         "fung\\uninstall.exe\"",
         "C:\\Pr\xFC"
         "fung\\Trawlix.exe"},
        {"capitals over the folder",
         "1252",
         "Pr\xC3\xBC"
         "fung",
         "C:\\PR\xC3\x9C"
         "FUNG",
         {kReplace, kComplete},
         0,
         "",
         "Pr\xC3\xBC"
         "fung",
         "\"C:\\PR\xC3\x9C"
         "FUNG\\uninstall.exe\"",
         "C:\\PR\xDC"
         "FUNG\\Trawlix.exe"},
        {"226 characters, 236 bytes of UTF-8",
         "",
         "",
         longName,
         {kComplete},
         0,
         "",
         longName.substr(3),
         "\"" + longName + "\\uninstall.exe\"",
         "C:\\" + std::string(10, '\xFC') + std::string(213, 'A') + "\\Trawlix.exe"},
        // Each letter is '?', a wildcard to the search, which finds users (five letters).
        {"letters 1252 lacks",
         "",
         "users",
         "C:\\Проверка",
         {kReplace, "Install error"},
         1,
         "Install error: Error creating  C:\\????????\\readme.txt\n",
         "",
         "",
         ""},
        {"letters of 1251",
         "1251",
         "",
         "C:\\Проверка",
         {kComplete},
         0,
         "",
         "Проверка",
         "\"C:\\Проверка\\uninstall.exe\"",
         "C:\\\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0\\Trawlix.exe"},
        {"BackSpace over a letter of two bytes",
         "",
         "",
         "C:\\Pr\xC3\xBC"
         "fung\xC3\xBC\b",
         {kComplete},
         0,
         "",
         "Pr\xC3\xBC"
         "fung",
         "\"C:\\Pr\xC3\xBC"
         "fung\\uninstall.exe\"",
         "C:\\Pr\xFC"
         "fung\\Trawlix.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine machine;
        if (c.codePage[0] != '\0')
            machine.SetAnsiCodePage(c.codePage);
        if (c.existing[0] != '\0')
            fs::create_directories(machine.OnDriveC(c.existing));
        RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] {
            ScriptedUser user;
            user.Then(kLicence, Press(DialogKey::Enter));
            user.Then(kOptions, [&](TestDialog& dialog) {
                EXPECT_TRUE(TabTo(dialog, IDC_INSTALL_DIR));
                size_t start = 0;
                for (size_t erase; (erase = c.typed.find('\b', start)) != std::string::npos;
                     start = erase + 1) {
                    dialog.Type(c.typed.substr(start, erase - start));
                    dialog.Press(DialogKey::Backspace);
                }
                dialog.Type(c.typed.substr(start));
                dialog.Press(DialogKey::Enter);
            });
            for (const std::string& title : c.dialogs)
                user.Then(title, Press(DialogKey::Enter));
            user.Install();
            int code = SetupDriver(GetModuleHandleA(nullptr));
            return user.finished() ? code : 99;
        });
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.messages, c.messages);
        std::vector<std::string> folders;
        for (const auto& entry : fs::directory_iterator(machine.OnDriveC("")))
            if (entry.path().filename() != "users")
                folders.push_back(entry.path().filename().string());
        EXPECT_EQ(folders, c.folder.empty() ? std::vector<std::string>()
                                            : std::vector<std::string>{c.folder});
        if (c.folder.empty())
            continue;
        EXPECT_EQ(ReadBytes(machine.OnDriveC(c.folder + "/trawlix.exe")),
                  ReadBytes(std::string(TRAWLIX_SAMPLE_DIR) + "/trawlix.exe"));
        std::ifstream file(machine.prefix() + "/system.reg");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        WineRegistryFile hive;
        std::string command;
        ASSERT_TRUE(hive.Parse(text));
        ASSERT_TRUE(hive.GetString(kUninstallKey, "UninstallString", &command));
        EXPECT_EQ(command, c.command);
        ShellLinkView view;
        std::string what;
        ASSERT_TRUE(ReadShellLink(
            ReadFileBytes(machine.OnDriveC("users/tester/Desktop/Trawlix.LNK")), &view, &what))
            << what;
        EXPECT_EQ(view.localBasePath, c.linkPath);
    }
}

// The switches fill the options of a run with dialogs; the user may still change them.
TEST_F(WholeRun, SwitchesFillTheOptionsBox) {
    std::string seenPath = machine.home() + "/options";
    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] {
        ScriptedUser user;
        user.Then(kLicence, Press(DialogKey::Enter))
            .Then(kOptions,
                  [&](TestDialog& dialog) {
                      std::ofstream(seenPath) << ControlText(dialog, IDC_INSTALL_DIR) << "|"
                                              << ControlChecked(dialog, IDC_START_MENU_SHORTCUT)
                                              << ControlChecked(dialog, IDC_DESKTOP_SHORTCUT);
                      dialog.Press(DialogKey::Enter);
                  })
            .Then(kComplete, Press(DialogKey::Enter));
        user.Install();
        return SetupDriver(GetModuleHandleA(nullptr), "/NODESKTOP /D=C:\\From The Switch");
    });
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    std::ifstream in(seenPath);
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "C:\\From The Switch|10");
    EXPECT_TRUE(fs::exists(machine.OnDriveC("From The Switch/trawlix.exe")));
    EXPECT_FALSE(fs::exists(machine.OnDriveC("users/tester/Desktop/Trawlix.LNK")));
}

TEST_F(WholeRun, ADamagedInstallerIsRefusedBeforeAnyDialog) {
    Bytes damaged = ReadBytes(TRAWLIX_SAMPLE_INSTALLER);
    damaged[damaged.size() / 2] ^= 0x01;
    std::string installer = machine.home() + "/Trawlix-Setup";
    WriteBytes(installer, damaged);
    RunResult run = Run({}, {}, installer);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.messages, "Install error: An error has been detected in the install file!\n"
                            "Installation aborted.\n\n");
    EXPECT_EQ(Seen(), "Install error\n");
    EXPECT_FALSE(fs::exists(machine.OnDriveC("Trawlix")));
    EXPECT_FALSE(fs::exists(machine.prefix() + "/system.reg"));
}

} // namespace
