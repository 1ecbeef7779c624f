// The location loop and whole runs of the sample installer, answered through the dialog manager.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/product_files.h"
#include "common/windows_api.h"
#include "posix/testing/test_hooks.h"
#include "posix/files/windows_path.h"
#include "posix/machine/prefix.h"
#include "resources/resource_ids.h"
#include "setup/dialog_procedures.h"
#include "setup/install_location.h"
#include "setup/setup_driver.h"
#include "setup/setup_options.h"
#include "tests/support/installer_run.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char kOptions[] = "Trawlix installation";
const char kReplace[] = "Destination already exists!";
const char kError[] = "Install error";
const char kCreateFailed[] = "Error creating installation directory\n\nPlease try a different name";

// Tabbing into the directory box selects its text, so typing replaces it.
ScriptedUser::Step Install(const std::string& directory) {
    return [directory](TestDialog& dialog) {
        EXPECT_TRUE(TabTo(dialog, IDC_INSTALL_DIR));
        dialog.Type(directory);
        dialog.Press(DialogKey::Enter);
    };
}

ScriptedUser::Step ClickCloseBox() {
    return [](TestDialog& dialog) { dialog.ClickCloseBox(); };
}

class InstallLocation : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("WINEPREFIX");
        oldPrefix_ = old != nullptr ? old : "";
        NewMachine();
    }
    void TearDown() override {
        if (oldPrefix_.empty())
            unsetenv("WINEPREFIX");
        else
            setenv("WINEPREFIX", oldPrefix_.c_str(), 1);
    }
    // A fresh prefix with a directory and a plain file in drive C:, and fresh settings.
    void NewMachine() {
        prefix_ = std::make_unique<TempDir>();
        setenv("WINEPREFIX", prefix_->path().c_str(), 1);
        moduleInstance = GetModuleHandleA(nullptr);
        setupOptions = SetupOptions{"", 1, 1, 1, 0};
        CopyPath(setupOptions.installDir, kDefaultInstallDir);
        PrefixRoot();
        fs::create_directories(OnDisk("Existing/old"));
        std::ofstream(OnDisk("Existing/old/keep.txt")) << "kept";
        std::ofstream(OnDisk("PlainFile")) << "a file";
    }
    std::string OnDisk(const std::string& relative) const {
        return DriveC(prefix_->path()) + "/" + relative;
    }

    std::unique_ptr<TempDir> prefix_;
    std::string oldPrefix_;
};

TEST_F(InstallLocation, FollowsTheStateTable) {
    ScriptedUser::Step cancel = Press(DialogKey::Escape);
    ScriptedUser::Step replace = Press(DialogKey::Enter);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, ScriptedUser::Step>> steps;
        bool result;
        std::string installDir;
        std::vector<std::string> seen;
    } cases[] = {
        {"missing with its parent there: created at once",
         {{kOptions, Press(DialogKey::Enter)}},
         true,
         "C:\\Trawlix",
         {kOptions}},
        {"found, REPLACE",
         {{kOptions, Install("C:\\Existing")}, {kReplace, replace}},
         true,
         "C:\\Existing",
         {kOptions, kReplace}},
        {"a plain file counts as found",
         {{kOptions, Install("C:\\PlainFile")}, {kReplace, replace}},
         true,
         "C:\\PlainFile",
         {kOptions, kReplace}},
        {"found, Cancel by Escape, then a new directory",
         {{kOptions, Install("C:\\Existing")}, {kReplace, cancel}, {kOptions, Install("C:\\New")}},
         true,
         "C:\\New",
         {kOptions, kReplace, kOptions}},
        {"found, the close box, then Cancel",
         {{kOptions, Install("C:\\Existing")}, {kReplace, ClickCloseBox()}, {kOptions, cancel}},
         false,
         "C:\\Existing",
         {kOptions, kReplace, kOptions}},
        {"parent missing: the message, then the options again",
         {{kOptions, Install("C:\\No\\Such")},
          {kError, Press(DialogKey::Enter)},
          {kOptions, Install("C:\\Made")}},
         true,
         "C:\\Made",
         {kOptions, kError, kOptions}},
        {"Cancel after a failed attempt",
         {{kOptions, Install("C:\\No\\Such")},
          {kError, Press(DialogKey::Enter)},
          {kOptions, cancel}},
         false,
         "C:\\No\\Such",
         {kOptions, kError, kOptions}},
        {"Cancel at once", {{kOptions, cancel}}, false, "C:\\Trawlix", {kOptions}},
    };
    for (const Case& c : cases) {
        NewMachine();
        ScriptedUser user;
        for (const auto& step : c.steps)
            user.Then(step.first, step.second);
        user.Install();
        EXPECT_EQ(ChooseInstallLocation() == Location::Ready, c.result) << c.what;
        EXPECT_EQ(setupOptions.locationReady, c.result ? 1 : 0) << c.what;
        EXPECT_EQ(std::string(setupOptions.installDir), c.installDir) << c.what;
        EXPECT_EQ(user.seen(), c.seen) << c.what;
        EXPECT_TRUE(user.finished()) << c.what;
        EXPECT_TRUE(fs::exists(OnDisk("Existing/old/keep.txt"))) << c.what;
        EXPECT_FALSE(fs::exists(OnDisk("No"))) << c.what;
        std::string host;
        DWORD error = 0;
        if (c.result && MapWindowsPath(setupOptions.installDir, &host, &error)) {
            EXPECT_TRUE(fs::exists(host)) << c.what;
        }
    }
}

TEST_F(InstallLocation, OptionsComeBackWithTheLastInstallsTextAndTicks) {
    std::vector<std::string> texts;
    std::vector<bool> startMenu, desktop;
    auto look = [&](TestDialog& dialog) {
        texts.push_back(ControlText(dialog, IDC_INSTALL_DIR));
        startMenu.push_back(ControlChecked(dialog, IDC_START_MENU_SHORTCUT));
        desktop.push_back(ControlChecked(dialog, IDC_DESKTOP_SHORTCUT));
    };
    ScriptedUser user;
    user.Then(kOptions,
              [&](TestDialog& dialog) {
                  look(dialog);
                  dialog.ClickControl(IDC_START_MENU_SHORTCUT);
                  dialog.ClickControl(IDC_DESKTOP_SHORTCUT);
                  Install("C:\\Existing")(dialog);
              })
        .Then(kReplace, Press(DialogKey::Escape))
        .Then(kOptions,
              [&](TestDialog& dialog) {
                  look(dialog);
                  dialog.ClickControl(IDC_DESKTOP_SHORTCUT);
                  Install("C:\\No\\Such")(dialog);
              })
        .Then(kError, Press(DialogKey::Enter))
        .Then(kOptions, [&](TestDialog& dialog) {
            look(dialog);
            dialog.Press(DialogKey::Escape);
        });
    user.Install();
    EXPECT_EQ(ChooseInstallLocation(), Location::Cancelled);
    EXPECT_EQ(texts, (std::vector<std::string>{"C:\\Trawlix", "C:\\Existing", "C:\\No\\Such"}));
    EXPECT_EQ(startMenu, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(desktop, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(setupOptions.startMenuShortcut, 0);
    EXPECT_EQ(setupOptions.desktopShortcut, 1);
}

// The directory goes on, to the links and the uninstall entry, as the full path Windows makes of
// what was typed: against the current directory (here C:\Existing) or its drive, with one
// separator before each name that is joined to it. The options show it so when they open again.
TEST_F(InstallLocation, TheTypedDirectoryBecomesTheFullPathWindowsMakesOfIt) {
    struct {
        const char* typed;
        const char* used;
    } cases[] = {
        {"RelDir", "C:\\Existing\\RelDir"},
        {"C:Made", "C:\\Existing\\Made"},
        {"\\Rooted", "C:\\Rooted"},
        {"C:\\Trailing\\", "C:\\Trailing"},
        {"C:/Existing/./x/../Sub", "C:\\Existing\\Sub"},
    };
    char* previous = getcwd(nullptr, 0);
    for (const auto& c : cases) {
        NewMachine();
        ASSERT_EQ(chdir(OnDisk("Existing").c_str()), 0);
        ScriptedUser user;
        user.Then(kOptions, Install(c.typed));
        user.Install();
        EXPECT_EQ(ChooseInstallLocation(), Location::Ready) << c.typed;
        EXPECT_EQ(std::string(setupOptions.installDir), c.used) << c.typed;
        std::string host;
        DWORD error = 0;
        ASSERT_TRUE(MapWindowsPath(c.used, &host, &error)) << c.typed;
        EXPECT_TRUE(fs::is_directory(host)) << c.typed;
    }

    NewMachine();
    ASSERT_EQ(chdir(OnDisk("Existing").c_str()), 0);
    std::string shown;
    ScriptedUser user;
    user.Then(kOptions, Install("..\\Existing\\"))
        .Then(kReplace, Press(DialogKey::Escape))
        .Then(kOptions, [&](TestDialog& dialog) {
            shown = ControlText(dialog, IDC_INSTALL_DIR);
            dialog.Press(DialogKey::Escape);
        });
    user.Install();
    EXPECT_EQ(ChooseInstallLocation(), Location::Cancelled);
    EXPECT_EQ(shown, "C:\\Existing");
    ASSERT_EQ(chdir(previous), 0);
    free(previous);
}

TEST_F(InstallLocation, AQuestionThatWasNeverAnsweredIsNoConfirmation) {
    ScriptedUser user;
    user.Then(kOptions, Install("C:\\Existing")).Then(kReplace, Leave());
    user.Install();
    EXPECT_EQ(ChooseInstallLocation(), Location::NoDialog);
    EXPECT_EQ(setupOptions.locationReady, 0);
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing " + path + ">";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), root).string());
    return files;
}

TEST(SampleInstallerRun, AcceptTypeADirectoryAndInstall) {
    TempDir prefix;
    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, prefix.path(), [] {
        bool completeShown = false;
        ScriptedUser user;
        user.Then("End User License Agreement", Press(DialogKey::Enter))
            .Then(kOptions, Install("C:\\Web Spider"))
            .Then("Installation Complete", [&](TestDialog& dialog) {
                completeShown = ScreenShows(dialog, "Your installation of Trawlix is complete.");
                dialog.Press(DialogKey::Enter);
            });
        user.Install();
        int code = SetupDriver(GetModuleHandleA(nullptr));
        return completeShown && user.finished() ? code : 99;
    });
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    for (const ProductFile& file : kProductFiles) {
        std::string path = DriveC(prefix.path()) + "/Web Spider/" + file.name;
        EXPECT_EQ(Contents(path), Contents(std::string(TRAWLIX_SAMPLE_DIR) + "/" + file.name))
            << path;
    }
}

TEST(SampleInstallerRun, NothingIsWrittenWithoutAnAnswer) {
    struct Case {
        const char* what;
        bool withDriver;
        std::vector<std::pair<std::string, ScriptedUser::Step>> steps;
        std::string messages;
        int exitCode; // cancelled (2), or could not start (3)
    } cases[] = {
        {"licence declined",
         true,
         {{"End User License Agreement", Press(DialogKey::Escape)}},
         "",
         2},
        {"licence closed", true, {{"End User License Agreement", ClickCloseBox()}}, "", 2},
        {"options cancelled",
         true,
         {{"End User License Agreement", Press(DialogKey::Enter)},
          {kOptions, Press(DialogKey::Escape)}},
         "",
         2},
        {"no terminal and no driver: the licence was never shown",
         false,
         {},
         std::string("There is no terminal to show the dialogs in: run the program in one, or "
                     "with /S to run it without dialogs.\n") +
             kError + ": " + kNoDialogMessage + "\n",
         3},
        {"the licence left unanswered",
         true,
         {{"End User License Agreement", Leave()}, {kError, Press(DialogKey::Enter)}},
         std::string(kError) + ": " + kNoDialogMessage + "\n",
         3},
    };
    for (const Case& c : cases) {
        TempDir prefix;
        RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, prefix.path(), [&] {
            ScriptedUser user;
            for (const auto& step : c.steps)
                user.Then(step.first, step.second);
            if (c.withDriver)
                user.Install();
            return SetupDriver(GetModuleHandleA(nullptr));
        });
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(run.messages, c.messages) << c.what;
        EXPECT_EQ(FilesUnder(DriveC(prefix.path())), std::vector<std::string>()) << c.what;
        EXPECT_FALSE(fs::exists(DriveC(prefix.path()) + "/Trawlix")) << c.what;
    }
}

} // namespace
