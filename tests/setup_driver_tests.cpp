// Whole runs of the installer, from the integrity check to the completion dialog, with a
// scripted user in each dialog: what the run leaves on the machine and how it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/windows_api.h"
#include "platform/test_hooks.h"
#include "platform/registry/wine_registry_file.h"
#include "resources/resource_ids.h"
#include "setup/setup_driver.h"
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
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trawlix";
const char kStartMenu[] = "users/tester/AppData/Roaming/Microsoft/Windows/Start Menu";

struct Link {
    std::string where; // under drive C:
    std::string target;
    std::string description;
};

const std::vector<Link> kStartMenuAndDesktop = {
    {std::string(kStartMenu) + "/Trawlix.LNK", "C:\\Trawlix\\Trawlix.exe", "Link to Trawlix"},
    {"users/tester/Desktop/Trawlix.LNK", "C:\\Trawlix\\Trawlix.exe", "Link to Trawlix"},
};

std::string Group(const std::string& name) {
    return std::string(kStartMenu) + "/Programs/Trawlix/" + name;
}

const std::vector<Link> kGroup = {
    {Group("- Trawlix.lnk"), "C:\\Trawlix\\Trawlix.exe", "Link to Trawlix"},
    {Group("Trawlix register.lnk"), "C:\\Trawlix\\register.txt", "Link to register.txt file"},
    {Group("Trawlix form.lnk"), "C:\\Trawlix\\form.txt", "Link to registration form"},
    {Group("Trawlix readme.lnk"), "C:\\Trawlix\\readme.txt", "Link to Readme.txt file"},
    {Group("Trawlix license.lnk"), "C:\\Trawlix\\license.txt", "Link to License.txt file"},
    {Group("Trawlix uninstall.lnk"), "C:\\Trawlix\\uninstall.exe", "Link to Uninstall file"},
};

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

    void ExpectLinks(const std::vector<Link>& links) {
        for (const Link& link : links) {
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

    std::vector<std::string> Expected(const std::vector<std::vector<Link>>& sets) {
        std::vector<std::string> paths;
        for (const auto& set : sets)
            for (const Link& link : set)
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
        for (const char* name :
             {"trawlix.exe", "search.dll", "uninstall.exe", "trawlix.cnt", "trawlix.hlp",
              "register.txt", "form.txt", "license.txt", "readme.txt"})
            if (ReadBytes(machine.OnDriveC("Trawlix/") + name) !=
                ReadBytes(std::string(TRAWLIX_SAMPLE_DIR) + "/" + name))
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
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, "Install error: Error initializing ShortCut creation DLLs\n"
                            " Shortcuts not installed\n");
    EXPECT_EQ(Seen(), std::string(kLicence) + "\n" + kOptions + "\nInstall error\n");
    EXPECT_TRUE(AllFilesInstalled());
    EXPECT_EQ(LinkFiles(), std::vector<std::string>());
    std::string name, command;
    EXPECT_FALSE(UninstallEntry(&name, &command));
}

TEST_F(WholeRun, ALinkThatCannotBeSavedEndsTheRunWithExitCodeOne) {
    ComFaultsForTesting faults;
    faults.failingSavePath = "Desktop";
    RunResult run =
        Run({{kLicence, Press(DialogKey::Enter)}, {kOptions, Press(DialogKey::Enter)}}, faults);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(LinkFiles(), Expected({{kStartMenuAndDesktop[0]}}));
    std::string name, command;
    EXPECT_FALSE(UninstallEntry(&name, &command));
}

TEST_F(WholeRun, WithoutTheShellLinkClassGoesOnToTheEntryAndTheEnd) {
    ComFaultsForTesting faults;
    faults.shellLinkClassMissing = true;
    RunResult run = Run({{kLicence, Press(DialogKey::Enter)},
                         {kOptions, Press(DialogKey::Enter)},
                         {kComplete, Press(DialogKey::Enter)}},
                        faults);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(LinkFiles(), std::vector<std::string>());
    std::string name, command;
    EXPECT_TRUE(UninstallEntry(&name, &command));
}

TEST_F(WholeRun, ADamagedInstallerIsRefusedBeforeAnyDialog) {
    Bytes damaged = ReadBytes(TRAWLIX_SAMPLE_INSTALLER);
    damaged[damaged.size() / 2] ^= 0x01;
    std::string installer = machine.home() + "/Trawlix-Setup";
    WriteBytes(installer, damaged);
    RunResult run = Run({}, {}, installer);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, "Install error: An error has been detected in the install file!\n"
                            "Installation aborted.\n\n");
    EXPECT_EQ(Seen(), "Install error\n");
    EXPECT_FALSE(fs::exists(machine.OnDriveC("Trawlix")));
    EXPECT_FALSE(fs::exists(machine.prefix() + "/system.reg"));
}

} // namespace
