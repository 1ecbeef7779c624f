// The shortcut step in a child process against a prefix of its own: which links it makes, where,
// in what order, with what in them, and what it does when the shell link object fails.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/paths.h"
#include "setup/install_shortcuts.h"
#include "posix/testing/test_hooks.h"
#include "setup/setup_options.h"
#include "tests/support/expected_links.h"
#include "tests/support/installer_run.h"
#include "tests/support/shell_link_reader.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The body returns one of these after InstallShortcuts: all links made, or the step stopped.
const int kWentOn = 7;
const int kStopped = 8;

const std::string kStartMenu = "users/tester/AppData/Roaming/Microsoft/Windows/Start Menu";
const std::string kGroup = kStartMenu + "/Programs/Trawlix";

// Every link of a full run, in the order they are made.
const std::vector<ExpectedLink> kLinks = ExpectedLinks();

struct Choices {
    int startMenu = 1;
    int desktop = 1;
    ComFaultsForTesting faults;
};

class Shortcuts : public ::testing::Test {
protected:
    std::string OnDriveC(const std::string& relative) const {
        return DriveC(prefix_) + "/" + relative;
    }

    RunResult Install(const Choices& run) {
        std::string home = home_.path();
        return RunInChild(TRAWLIX_SAMPLE_INSTALLER, prefix_, [&] {
            setenv("HOME", home.c_str(), 1);
            setenv("USER", "tester", 1);
            SetComFaultsForTesting(run.faults);
            if (FAILED(CoInitialize(nullptr)))
                return 2;
            CopyPath(setupOptions.installDir, kDefaultInstallDir);
            setupOptions.startMenuShortcut = run.startMenu;
            setupOptions.desktopShortcut = run.desktop;
            return InstallShortcuts(setupOptions) ? kWentOn : kStopped;
        });
    }

    // Checks that the link at link.where points at its target with its description.
    void ExpectLink(const ExpectedLink& link) {
        SCOPED_TRACE(link.where);
        ShellLinkView view;
        std::string what;
        ASSERT_TRUE(ReadShellLink(ReadFileBytes(OnDriveC(link.where)), &view, &what)) << what;
        EXPECT_EQ(view.localBasePath, link.target);
        EXPECT_EQ(view.name, Widen(link.description));
    }

    std::vector<std::string> Listing(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(OnDriveC(relative)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir root_;
    TempDir home_;
    std::string prefix_ = root_.path() + "/prefix";
};

TEST_F(Shortcuts, MakesAllEightLinksWithTheirTargetsAndDescriptions) {
    RunResult result = Install(Choices());
    EXPECT_EQ(result.exitCode, kWentOn);
    EXPECT_EQ(result.messages, "") << "the shortcut step shows nothing";
    for (const ExpectedLink& link : kLinks)
        ExpectLink(link);
    EXPECT_EQ(Listing(kStartMenu), (std::vector<std::string>{"Programs", "Trawlix.LNK"}));
    EXPECT_EQ(Listing(kGroup).size(), ExpectedLinksIn(LinkFolder::Group).size());
    EXPECT_TRUE(fs::is_empty(home_.path()));
}

TEST_F(Shortcuts, MakesThemInTableOrderAndStopsAtAFailedSaveNamingIt) {
    // When the Nth save fails, exactly the links before it exist, and that link is named.
    for (size_t failing = 1; failing <= kLinks.size(); ++failing) {
        SCOPED_TRACE("save " + std::to_string(failing) + " fails");
        fs::remove_all(prefix_);
        Choices run;
        run.faults.failingSave = int(failing);
        RunResult result = Install(run);
        EXPECT_EQ(result.exitCode, kStopped);
        std::string where = kLinks[failing - 1].where;
        std::replace(where.begin(), where.end(), '/', '\\');
        EXPECT_EQ(result.messages, "Install error: The shortcut C:\\" + where +
                                       " could not be written: access is denied (it may be "
                                       "read-only or in use).\n");
        for (size_t i = 0; i < kLinks.size(); ++i)
            EXPECT_EQ(fs::exists(OnDriveC(kLinks[i].where)), i + 1 < failing) << kLinks[i].where;
    }
}

TEST_F(Shortcuts, FailedDesktopSaveKeepsTheStartMenuLinkAndMakesNoGroup) {
    Choices run;
    run.faults.failingSavePath = "Desktop";
    EXPECT_EQ(Install(run).exitCode, kStopped);
    ExpectLink(kLinks[0]);
    EXPECT_FALSE(fs::exists(OnDriveC(kLinks[1].where)));
    EXPECT_FALSE(fs::exists(OnDriveC(kGroup)));
}

TEST_F(Shortcuts, WithBothBoxesClearedMakesOnlyTheGroup) {
    Choices run;
    run.startMenu = 0;
    run.desktop = 0;
    EXPECT_EQ(Install(run).exitCode, kWentOn);
    EXPECT_EQ(Listing(kStartMenu), (std::vector<std::string>{"Programs"}));
    EXPECT_FALSE(fs::exists(OnDriveC("users/tester/Desktop/Trawlix.LNK")));
    for (size_t i = 2; i < kLinks.size(); ++i)
        ExpectLink(kLinks[i]);
}

TEST_F(Shortcuts, ReplacesOldLinksAndReusesTheGroupFolder) {
    std::string group = kStartMenu + "/Programs/trawlix";
    fs::create_directories(OnDriveC(group));
    std::ofstream(OnDriveC(kStartMenu + "/trawlix.lnk")) << "an old link";
    std::ofstream(OnDriveC(group + "/- TRAWLIX.LNK")) << "an old group link";
    std::ofstream(OnDriveC(group + "/notes.txt")) << "the user's own";

    EXPECT_EQ(Install(Choices()).exitCode, kWentOn);
    EXPECT_EQ(Listing(kStartMenu), (std::vector<std::string>{"Programs", "Trawlix.LNK"}));
    EXPECT_EQ(Listing(kStartMenu + "/Programs"), (std::vector<std::string>{"trawlix"}));
    std::vector<std::string> groupFiles = Listing(group);
    EXPECT_EQ(groupFiles.size(), 7u);
    EXPECT_EQ(groupFiles.front(), "- Trawlix.lnk");
    EXPECT_NE(std::find(groupFiles.begin(), groupFiles.end(), "notes.txt"), groupFiles.end());
    ExpectLink(kLinks[0]);
    ExpectLink({group + "/- Trawlix.lnk", "C:\\Trawlix\\Trawlix.exe", "Link to Trawlix"});
}

TEST_F(Shortcuts, WithoutAUsableLinkObjectNamesTheFirstLinkAndStops) {
    struct Case {
        const char* name;
        bool classMissing;
        bool persistFileMissing;
        const char* cause;
    };
    const Case cases[] = {
        {"shell link class missing", true, false, "the system has no shell link object"},
        {"no persist-file interface", false, true, "the shell link object can't save itself"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(prefix_);
        fs::create_directories(OnDriveC(kGroup));
        fs::create_directories(OnDriveC("users/tester/Desktop"));
        for (const ExpectedLink& link : kLinks)
            std::ofstream(OnDriveC(link.where)) << "an old link";
        Choices run;
        run.faults.shellLinkClassMissing = c.classMissing;
        run.faults.persistFileMissing = c.persistFileMissing;
        RunResult result = Install(run);
        EXPECT_EQ(result.exitCode, kStopped);
        EXPECT_EQ(result.messages,
                  "Install error: The shortcut C:\\users\\tester\\AppData\\Roaming\\"
                  "Microsoft\\Windows\\Start Menu\\Trawlix.LNK could not be "
                  "written: " +
                      std::string(c.cause) + ".\n");
        // The old link of the one that failed is gone; the others were never reached.
        for (size_t i = 0; i < kLinks.size(); ++i)
            EXPECT_EQ(fs::exists(OnDriveC(kLinks[i].where)), i > 0) << kLinks[i].where;
    }
}

// The value lnkinfo prints for a field, as in "\tLocal path\t\t\t: C:\...".
std::string LnkinfoField(const std::string& output, const std::string& field) {
    size_t at = output.find("\t" + field + "\t");
    if (at == std::string::npos)
        return "<missing>";
    size_t start = output.find(": ", at) + 2;
    return output.substr(start, output.find('\n', start) - start);
}

TEST_F(Shortcuts, ReadByLnkinfo) {
    if (system("command -v lnkinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lnkinfo (Debian liblnk-utils) is not installed";
    ASSERT_EQ(Install(Choices()).exitCode, kWentOn);
    for (const ExpectedLink& link : kLinks) {
        SCOPED_TRACE(link.where);
        std::string command = "lnkinfo '" + OnDriveC(link.where) + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char chunk[512];
        while (size_t got = fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, got);
        EXPECT_EQ(pclose(pipe), 0) << output;
        EXPECT_EQ(LnkinfoField(output, "Local path"), link.target) << output;
        EXPECT_EQ(LnkinfoField(output, "Description"), link.description) << output;
        EXPECT_EQ(LnkinfoField(output, "Drive type"), "Fixed (3)") << output;
    }
}

} // namespace
