// The uninstaller in a child process against a machine of its own, after an installation of the
// sample made by the installer's own steps: what it removes, what it keeps and names, and how it
// ends. Its dialogs are answered by a scripted user.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/product_files.h"
#include "setup/setup_options.h"
#include "common/windows_api.h"
#include "shell_and_registry/link_table.h"
#include "shell_and_registry/registry_entries.h"
#include "setup/install_shortcuts.h"
#include "shell_and_registry/shortcuts.h"
#include "package/extraction/extract.h"
#include "package/extraction/install_record.h"
#include "posix/registry/wine_registry_file.h"
#include "posix/testing/test_hooks.h"
#include "tests/support/expected_links.h"
#include "tests/support/command_run.h"
#include "tests/support/installer_run.h"
#include "tests/support/package_builder.h"
#include "tests/support/scripted_user.h"
#include "tests/support/shell_link_reader.h"
#include "tests/support/test_machine.h"
#include "uninstall/path_lines.h"
#include "uninstall/uninstall_driver.h"
#include "uninstall/recorded_files.h"
#include "uninstall/uninstall_ids.h"

namespace fs = std::filesystem;

namespace {

const char kTitle[] = "Trawlix uninstall";
const std::string kStartMenu = "users/tester/AppData/Roaming/Microsoft/Windows/Start Menu";

// What the user saw in the uninstaller's dialogs, as the child wrote it down.
struct Seen {
    std::string question;
    std::string summary;
    std::string list;
};

class Uninstaller : public ::testing::Test {
protected:
    TestMachine machine;

    // Installs the sample, or another installer, into dir with every link, as the installer's
    // steps after its dialogs.
    void Install(const char* dir = kDefaultInstallDir,
                 const std::string& installer = TRAWLIX_SAMPLE_INSTALLER) {
        RunResult run = RunInChild(installer, machine.prefix(), [&] {
            CreateDirectoryA(dir, nullptr);
            if (!VerifyAndExtractAll(dir))
                return 2;
            if (FAILED(CoInitialize(nullptr)))
                return 3;
            CopyPath(setupOptions.installDir, dir);
            InstallShortcuts(setupOptions);
            RegisterUninstall(dir, 0);
            return 0;
        });
        ASSERT_EQ(run.exitCode, 0) << run.messages;
    }

    // The uninstaller as the file at hostProgram (which need not exist; by default the installed
    // one) with the user's steps; the texts it showed land in the file seenPath.
    ChildRun UninstallRun(const std::vector<ScriptedUser::Step>& steps,
                          const std::string& hostProgram = "",
                          const std::string& seenName = "seen") {
        std::string program =
            hostProgram.empty() ? machine.OnDriveC("Trawlix/uninstall.exe") : hostProgram;
        std::string seenPath = machine.home() + "/" + seenName;
        return {program, machine.prefix(), [steps, seenPath] {
                    ScriptedUser user;
                    Seen seen;
                    for (const ScriptedUser::Step& step : steps)
                        user.Then(kTitle, [&, step](TestDialog& dialog) {
                            if (!dialog.isMessageBox() && seen.question.empty() &&
                                seen.summary.empty())
                                seen.question = ControlText(dialog, IDC_CONFIRM_TEXT);
                            else if (!dialog.isMessageBox())
                                seen = {seen.question, ControlText(dialog, IDC_DONE_TEXT),
                                        ControlText(dialog, IDC_KEPT_LIST)};
                            step(dialog);
                        });
                    user.Install();
                    int code = UninstallDriver(GetModuleHandleA(nullptr), nullptr);
                    std::ofstream out(seenPath);
                    out << seen.question << '\0' << seen.summary << '\0' << seen.list;
                    return code;
                }};
    }

    RunResult Uninstall(const std::vector<ScriptedUser::Step>& steps,
                        const std::string& hostProgram = "") {
        ChildRun run = UninstallRun(steps, hostProgram);
        return RunInChild(run.installerPath, run.prefix, run.body);
    }

    Seen LastSeen(const std::string& seenName = "seen") {
        std::ifstream in(machine.home() + "/" + seenName);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Seen seen;
        size_t first = text.find('\0');
        size_t second = text.find('\0', first + 1);
        if (second == std::string::npos)
            return seen;
        seen.question = text.substr(0, first);
        seen.summary = text.substr(first + 1, second - first - 1);
        seen.list = text.substr(second + 1);
        return seen;
    }

    WineRegistryFile Hive() {
        std::ifstream file(machine.prefix() + "/system.reg");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        WineRegistryFile hive;
        EXPECT_TRUE(hive.Parse(text));
        return hive;
    }

    bool EntryPresent() { return Hive().HasKey(kUninstallKey); }

    // Every entry under drive C: whose name speaks of Trawlix, as paths below drive_c.
    std::vector<std::string> TrawlixLeft() {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(machine.OnDriveC("")))
            if (entry.path().filename().string().find("rawlix") != std::string::npos)
                found.push_back(fs::relative(entry.path(), machine.OnDriveC("")).string());
        return found;
    }

    // The host path of a row's link for the user "tester".
    std::string LinkPath(const LinkRow& row) { return machine.OnDriveC(ExpectedLinkOf(row).where); }

    // Points the link of row at another target, as a user editing its properties would.
    void Repoint(const LinkRow& row, const char* target) {
        std::string folder = LinkPath(row);
        folder = folder.substr(0, folder.rfind('/'));
        RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] {
            CoInitialize(nullptr);
            std::string windowsFolder =
                "C:\\" + fs::relative(folder, machine.OnDriveC("")).string();
            for (char& c : windowsFolder)
                c = c == '/' ? '\\' : c;
            return SUCCEEDED(
                       CreateShortcut(target, windowsFolder.c_str(), row.linkName, row.description))
                       ? 0
                       : 1;
        });
        ASSERT_EQ(run.exitCode, 0) << run.messages;
    }

    void Write(const std::string& relative, const std::string& text) {
        std::ofstream(machine.OnDriveC(relative)) << text;
    }
};

TEST_F(Uninstaller, YesRemovesEverythingTheInstallerMade) {
    Install();
    ASSERT_TRUE(EntryPresent());
    RunResult run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)});
    EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
    EXPECT_EQ(run.messages, "");
    Seen seen = LastSeen();
    EXPECT_EQ(seen.question, "Remove Trawlix - Web Spider from this folder?\n\nC:\\Trawlix");
    EXPECT_EQ(seen.summary, "Trawlix - Web Spider was removed from:\nC:\\Trawlix");
    EXPECT_EQ(seen.list, "Nothing was kept.");
    EXPECT_EQ(TrawlixLeft(), std::vector<std::string>());
    EXPECT_FALSE(EntryPresent());
    EXPECT_TRUE(fs::exists(machine.OnDriveC(kStartMenu + "/Programs")));
}

TEST_F(Uninstaller, KeepsAndNamesTheUsersFilesAndALinkPointedElsewhere) {
    Install();
    Write("Trawlix/notes.txt", "the user's own notes");
    Write("Trawlix/readme.txt", "a readme the user rewrote");
    Write(kStartMenu + "/Programs/Trawlix/my link.lnk", "the user's own link");
    const LinkRow& desktop = kLinkTable[1];
    ASSERT_EQ(desktop.folder, LinkFolder::Desktop);
    Repoint(desktop, "C:\\Other\\other.exe");

    RunResult run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)});
    EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
    Seen seen = LastSeen();
    EXPECT_EQ(seen.summary, "Trawlix - Web Spider was removed from:\nC:\\Trawlix\nThese are not "
                            "Trawlix's as it installed them, and were kept:");
    EXPECT_EQ(seen.list,
              "C:\\users\\tester\\Desktop\\Trawlix.LNK (it points to C:\\Other\\other.exe)\r\n"
              "C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\"
              "Trawlix\\my link.lnk\r\n"
              "C:\\Trawlix\\readme.txt (changed since it was installed)\r\n"
              "C:\\Trawlix\\notes.txt\r\n");
    std::vector<std::string> left = TrawlixLeft();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(
        left,
        (std::vector<std::string>{
            "Trawlix", "users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Trawlix",
            "users/tester/Desktop/Trawlix.LNK"}));
    EXPECT_EQ(fs::file_size(machine.OnDriveC("Trawlix/notes.txt")), 20u);
    EXPECT_EQ(fs::file_size(machine.OnDriveC("Trawlix/readme.txt")), 25u);
    EXPECT_TRUE(fs::exists(machine.OnDriveC(kStartMenu + "/Programs/Trawlix/my link.lnk")));
    ShellLinkView view;
    std::string what;
    ASSERT_TRUE(ReadShellLink(ReadFileBytes(LinkPath(desktop)), &view, &what)) << what;
    EXPECT_EQ(view.localBasePath, "C:\\Other\\other.exe");
    EXPECT_FALSE(EntryPresent());
}

TEST_F(Uninstaller, NoEscapeAndTheCloseBoxRemoveNothing) {
    struct Case {
        const char* name;
        ScriptedUser::Step answer;
    };
    const Case cases[] = {
        {"No", [](TestDialog& dialog) { dialog.ClickControl(IDCANCEL); }},
        {"Escape", Press(DialogKey::Escape)},
        {"close box", [](TestDialog& dialog) { dialog.ClickCloseBox(); }},
    };
    Install();
    std::vector<std::string> before = TrawlixLeft();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = Uninstall({c.answer});
        EXPECT_EQ(run.exitCode, kUninstallDeclined) << run.messages;
        EXPECT_EQ(TrawlixLeft(), before);
        EXPECT_TRUE(EntryPresent());
    }
}

TEST_F(Uninstaller, AFileInUseIsNamedAndTheRemovalCanBeRunAgain) {
    Install();
    RunResult run = RunInChild(machine.OnDriveC("Trawlix/uninstall.exe"), machine.prefix(), [&] {
        FailDeleteForTesting("\\readme.txt", ERROR_SHARING_VIOLATION);
        ScriptedUser user;
        user.Then(kTitle, Press(DialogKey::Enter)).Then(kTitle, [&](TestDialog& dialog) {
            std::ofstream(machine.home() + "/seen") << ControlText(dialog, IDC_DONE_TEXT) << '\n'
                                                    << ControlText(dialog, IDC_KEPT_LIST);
            dialog.Press(DialogKey::Enter);
        });
        user.Install();
        return UninstallDriver(GetModuleHandleA(nullptr), nullptr);
    });
    EXPECT_EQ(run.exitCode, kUninstallPartial) << run.messages;
    std::ifstream in(machine.home() + "/seen");
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "Trawlix - Web Spider could not be removed completely from:\nC:\\Trawlix\n"
                    "Close the programs that use what is listed, then run the uninstaller again.\n"
                    "Not removed:\r\nC:\\Trawlix\\readme.txt: another program is using it\r\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(machine.OnDriveC("Trawlix")))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"readme.txt", kInstallRecordName, "uninstall.exe"}));
    EXPECT_TRUE(EntryPresent());

    run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)});
    EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
    EXPECT_EQ(TrawlixLeft(), std::vector<std::string>());
    EXPECT_FALSE(EntryPresent());
}

// A run that finds only what an earlier one left (refused, killed, or the files removed by hand)
// finishes the removal: nothing else is left to do it once the entry is gone.
TEST_F(Uninstaller, ALaterRunFinishesWhatAnEarlierOneLeft) {
    struct Case {
        const char* name;
        std::function<void()> leave; // makes what the earlier run or the user left
        std::vector<ScriptedUser::Step> steps;
        const char* message; // what the later run says on stderr
    };
    auto removeFilesBut = [&](const char* kept) {
        for (const ProductFile& file : kProductFiles)
            if (kept == nullptr || std::string(file.name) != kept)
                fs::remove(machine.OnDriveC("Trawlix/") + file.name);
    };
    const Case cases[] = {
        {"the uninstaller refused",
         [&] {
             RunResult run =
                 RunInChild(machine.OnDriveC("Trawlix/uninstall.exe"), machine.prefix(), [&] {
                     FailDeleteForTesting("\\uninstall.exe", ERROR_ACCESS_DENIED);
                     ScriptedUser user;
                     user.Then(kTitle, Press(DialogKey::Enter))
                         .Then(kTitle, Press(DialogKey::Enter));
                     user.Install();
                     return UninstallDriver(GetModuleHandleA(nullptr), nullptr);
                 });
             EXPECT_EQ(run.exitCode, kUninstallPartial) << run.messages;
         },
         {Press(DialogKey::Enter), Press(DialogKey::Enter)},
         ""},
        {"killed before the uninstaller",
         [&] {
             removeFilesBut(kUninstallerFile);
             for (size_t i = 0; i < kLinkCount; ++i)
                 fs::remove(LinkPath(kLinkTable[i]));
         },
         {Press(DialogKey::Enter), Press(DialogKey::Enter)},
         ""},
        {"the files removed by hand",
         [&] { removeFilesBut(kUninstallerFile); },
         {Press(DialogKey::Enter), Press(DialogKey::Enter)},
         ""},
        {"the uninstaller too removed by hand",
         [&] { removeFilesBut(nullptr); },
         {},
         "Trawlix uninstall: Trawlix - Web Spider is not installed in:\nC:\\Trawlix\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(machine.prefix());
        Install();
        c.leave();
        ASSERT_TRUE(EntryPresent());
        RunResult run = Uninstall(c.steps, machine.home() + "/uninstall");
        EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
        EXPECT_EQ(run.messages, c.message);
        EXPECT_EQ(TrawlixLeft(), std::vector<std::string>());
        EXPECT_FALSE(EntryPresent());
    }

    // Run again, from anywhere: with no entry, there is nothing to find.
    RunResult run = Uninstall({}, machine.home() + "/uninstall");
    EXPECT_EQ(run.exitCode, kUninstallDone);
    EXPECT_EQ(run.messages, "Trawlix uninstall: Trawlix - Web Spider is not installed.\n");
}

// An installer killed while it wrote leaves a draft beside a member and a temporary beside a
// link, named for its process: once that process has ended they are nobody's, and go with the
// installation; a draft of an installer still running is its own, and stays.
TEST_F(Uninstaller, RemovesWhatKilledInstallersLeft) {
    Install();
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    char endedDraft[64];
    char runningDraft[64];
    snprintf(endedDraft, sizeof endedDraft, "~trawlix-setup-%08lx-%08lx", (unsigned long)ended,
             3ul);
    snprintf(runningDraft, sizeof runningDraft, "~trawlix-setup-%08lx-%08lx",
             (unsigned long)getpid(), 0ul);
    std::string endedLink = ".replace-" + std::to_string(ended) + "-0.tmp";
    const std::vector<std::string> leftovers = {
        std::string("Trawlix/") + endedDraft, kStartMenu + "/" + endedLink,
        kStartMenu + "/Programs/Trawlix/" + endedLink, "users/tester/Desktop/" + endedLink};
    for (const std::string& leftover : leftovers)
        Write(leftover, std::string(4096, 'x'));

    RunResult run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)});
    EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
    EXPECT_EQ(LastSeen().list, "Nothing was kept.");
    for (const std::string& leftover : leftovers)
        EXPECT_FALSE(fs::exists(machine.OnDriveC(leftover))) << leftover;
    EXPECT_EQ(TrawlixLeft(), std::vector<std::string>());

    Install();
    Write(std::string("Trawlix/") + runningDraft, "being written");
    run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)});
    EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
    EXPECT_EQ(LastSeen().list, std::string("C:\\Trawlix\\") + runningDraft + "\r\n");
    EXPECT_TRUE(fs::exists(machine.OnDriveC("Trawlix/") + runningDraft));
}

// A removal killed before any one of its deletions, the uninstaller's own file and the folders
// among them, is finished by the next run of the installed uninstaller.
TEST_F(Uninstaller, AKillBeforeAnyDeletionIsFinishedByTheNextRun) {
    for (int kill = 1;; ++kill) {
        SCOPED_TRACE("killed before deletion " + std::to_string(kill));
        fs::remove_all(machine.prefix());
        Install();
        ChildRun killed = UninstallRun({Press(DialogKey::Enter), Press(DialogKey::Enter)});
        RunResult run = RunInChild(killed.installerPath, killed.prefix, [&] {
            KillBeforeRemovalForTesting(kill);
            return killed.body();
        });
        if (run.exitCode == kUninstallDone) {
            EXPECT_GT(kill, 17);
            break;
        }
        ASSERT_EQ(run.exitCode, -1) << run.messages;
        run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)});
        EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
        EXPECT_EQ(TrawlixLeft(), std::vector<std::string>());
        EXPECT_FALSE(EntryPresent());
    }
}

// The POSIX uninstaller lives in a build folder, not in the installation: the entry leads it.
TEST_F(Uninstaller, StartedFromElsewhereFindsTheInstallationThroughTheEntry) {
    // The directory in the machine's code page, 1252: the entry gives it back in the same one.
    Install("C:\\Web Spider Pr\xFC"
            "fung");
    RunResult run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)},
                              machine.home() + "/uninstall");
    EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
    // The dialog holds its text as the terminal shows it, in UTF-8.
    EXPECT_EQ(LastSeen().question,
              "Remove Trawlix - Web Spider from this folder?\n\nC:\\Web Spider Pr\u00FCfung");
    EXPECT_FALSE(fs::exists(machine.OnDriveC("Web Spider Pr\u00FCfung")));
    EXPECT_FALSE(EntryPresent());
}

// A long directory in the question: whole components on lines of their own, the drive never cut
// from its backslash.
TEST_F(Uninstaller, AskingBreaksALongDirectoryOnlyBetweenItsComponents) {
    fs::create_directories(machine.OnDriveC("Programs of the family/Web tools"));
    Install("C:\\Programs of the family\\Web tools\\Trawlix - Web Spider");
    RunResult run =
        Uninstall({Press(DialogKey::Escape)},
                  machine.OnDriveC("Programs of the family/Web tools/Trawlix - Web Spider/"
                                   "uninstall.exe"));
    EXPECT_EQ(run.exitCode, kUninstallDeclined) << run.messages;
    EXPECT_EQ(LastSeen().question, "Remove Trawlix - Web Spider from this folder?\n\n"
                                   "C:\\Programs of the family\\Web tools\n"
                                   "\\Trawlix - Web Spider");
}

TEST_F(Uninstaller, RefusesPlacesThatAreNotAnInstallDirectory) {
    struct Case {
        const char* dir;      // a Windows path, as the installer was given it
        const char* onDisk;   // as the uninstaller's own path spells it
        const char* relative; // under drive_c
        const char* why;
    };
    const Case cases[] = {
        {"C:\\", "C:\\", "", "It is the root of a drive"},
        {"C:\\windows", "C:\\windows", "windows", "It is the Windows folder or lies in it"},
        {"C:\\Windows\\System32", "C:\\windows\\system32", "windows/system32",
         "It is the Windows folder or lies in it"},
        {"C:\\users\\tester", "C:\\users\\tester", "users/tester", "It is your profile folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        fs::remove_all(machine.prefix());
        std::string dir = machine.OnDriveC(c.relative);
        fs::create_directories(dir);
        Install(c.dir);
        ASSERT_TRUE(fs::exists(dir + "/readme.txt"));
        std::ofstream(dir + "/notes.txt") << "not Trawlix's";
        // Whether it sits there itself or the entry leads it there.
        for (bool itself : {true, false}) {
            std::string program = itself ? dir + "/uninstall.exe" : machine.home() + "/uninstall";
            RunResult run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)}, program);
            EXPECT_EQ(run.exitCode, kUninstallRefused);
            EXPECT_EQ(run.messages, std::string("Trawlix uninstall: Trawlix - Web Spider can't be "
                                                "removed from:\n") +
                                        (itself ? c.onDisk : c.dir) + "\n" + c.why +
                                        ". Nothing was removed.\n");
            for (const ProductFile& file : kProductFiles)
                EXPECT_TRUE(fs::exists(dir + "/" + file.name)) << file.name;
            EXPECT_TRUE(fs::exists(LinkPath(kLinkTable[0])));
            EXPECT_TRUE(EntryPresent());
        }
    }
}

// An entry may spell a folder of the system or of its users in any way Windows reads as that
// folder: each is refused as the folder itself, and nothing there, nor the entry, is touched.
TEST_F(Uninstaller, RefusesEverySpellingOfTheSystemsAndTheUsersFolders) {
    const std::string z = "Z:" + machine.prefix();
    struct Case {
        std::string entryDir; // as the uninstall entry's command spells its folder
        const char* relative; // the folder it names, under drive_c
        const char* why;
    };
    const char* const kWindows = "It is the Windows folder or lies in it";
    const char* const kShared = "It holds files of the system or of other users";
    const Case cases[] = {
        {"C:\\\\windows", "windows", kWindows},
        {"C:\\windows\\\\System32", "windows/system32", kWindows},
        {"C:\\windows.", "windows", kWindows},
        {"C:\\windows ", "windows", kWindows},
        {"C:\\WINDOWS\\system32. .", "windows/system32", kWindows},
        {"c:\\users\\\\tester", "users/tester", "It is your profile folder"},
        {"C:\\Users\\Tester\\.", "users/tester", "It is not a full path of a folder"},
        {"C:\\users", "users", kShared},
        {"C:\\users\\other", "users/other", kShared},
        {"C:\\users\\Public", "users/Public", kShared},
        {"C:\\users\\tester\\Desktop", "users/tester/Desktop", kShared},
        {"C:\\users\\tester\\AppData\\Roaming", "users/tester/AppData/Roaming", kShared},
        {z + "/drive_c", "", "It is the root of a drive"},
        {z + "/drive_c/windows", "windows", kWindows},
        {z + "/DRIVE_C/users/tester", "users/tester", "It is your profile folder"},
        {z + "/dosdevices/c:", "", "It is not a full path of a folder"},
    };
    for (const Case& c : cases) {
        std::string spelled = c.entryDir;
        for (char& ch : spelled)
            ch = ch == '/' ? '\\' : ch;
        SCOPED_TRACE(spelled);
        fs::remove_all(machine.prefix());
        std::string dir = machine.OnDriveC(c.relative);
        fs::create_directories(dir);
        std::string windowsDir = std::string("C:\\") + c.relative;
        for (char& ch : windowsDir)
            ch = ch == '/' ? '\\' : ch;
        Install(windowsDir.c_str());
        RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] {
            RegisterUninstall(spelled.c_str(), 0);
            return 0;
        });
        ASSERT_EQ(run.exitCode, 0) << run.messages;
        run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)},
                        machine.home() + "/uninstall");
        EXPECT_EQ(run.exitCode, kUninstallRefused);
        EXPECT_EQ(run.messages, "Trawlix uninstall: Trawlix - Web Spider can't be removed from:\n" +
                                    PathLines(spelled) + "\n" + c.why + ". Nothing was removed.\n");
        for (const ProductFile& file : kProductFiles)
            EXPECT_TRUE(fs::exists(dir + "/" + file.name)) << file.name;
        EXPECT_TRUE(fs::exists(LinkPath(kLinkTable[0])));
        EXPECT_TRUE(EntryPresent());
    }
}

// An entry that can't go (a Wine server holds the registry, a key of another program's under it,
// a disk too full to write the registry again) is found while the uninstaller is still there: the
// run names the cause, keeps the uninstaller, and a run once the cause is gone finishes.
TEST_F(Uninstaller, AnEntryThatCannotGoKeepsTheUninstallerToFinishLater) {
    const std::string subkey = std::string(kUninstallKey) + "\\Updates";
    struct Case {
        const char* name;
        LONG injected; // what deleting the key gives, or ERROR_SUCCESS for a real subkey
        const char* reason;
    };
    const Case cases[] = {
        {"in use", ERROR_SHARING_VIOLATION, "another program is using it"},
        {"a subkey", ERROR_SUCCESS,
         "access is denied (it may hold keys of another program's, or need administrator "
         "rights)"},
        {"a full disk", ERROR_WRITE_FAULT, "the disk is full or can't be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(machine.prefix());
        Install();
        if (c.injected == ERROR_SUCCESS) {
            RunResult made = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] {
                HKEY key;
                if (RegCreateKeyA(HKEY_LOCAL_MACHINE, subkey.c_str(), &key) != ERROR_SUCCESS)
                    return 1;
                RegCloseKey(key);
                return 0;
            });
            ASSERT_EQ(made.exitCode, 0) << made.messages;
        }
        RunResult run =
            RunInChild(machine.OnDriveC("Trawlix/uninstall.exe"), machine.prefix(), [&] {
                if (c.injected != ERROR_SUCCESS)
                    FailRegistryKeyForTesting(kUninstallKey, c.injected);
                ScriptedUser user;
                user.Then(kTitle, Press(DialogKey::Enter)).Then(kTitle, [&](TestDialog& dialog) {
                    std::ofstream(machine.home() + "/seen")
                        << ControlText(dialog, IDC_DONE_TEXT) << '\n'
                        << ControlText(dialog, IDC_KEPT_LIST);
                    dialog.Press(DialogKey::Enter);
                });
                user.Install();
                return UninstallDriver(GetModuleHandleA(nullptr), nullptr);
            });
        EXPECT_EQ(run.exitCode, kUninstallPartial) << run.messages;
        std::ifstream in(machine.home() + "/seen");
        std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(seen, std::string("Trawlix - Web Spider could not be removed completely from:\n"
                                    "C:\\Trawlix\nThe uninstall entry stays, and so does the "
                                    "uninstaller: run it again once that is mended.\n"
                                    "Not removed:\r\nthe uninstall entry HKEY_LOCAL_MACHINE\\") +
                            kUninstallKey + ": " + c.reason + "\r\n");
        EXPECT_TRUE(EntryPresent());
        // The record stays with the uninstaller, for the run that finishes.
        EXPECT_EQ(TrawlixLeft(), (std::vector<std::string>{"Trawlix", std::string("Trawlix/") +
                                                                          kInstallRecordName}));
        EXPECT_TRUE(fs::exists(machine.OnDriveC("Trawlix/uninstall.exe")));

        if (c.injected == ERROR_SUCCESS) {
            RunResult removed = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] {
                return RegDeleteKeyA(HKEY_LOCAL_MACHINE, subkey.c_str()) == ERROR_SUCCESS ? 0 : 1;
            });
            ASSERT_EQ(removed.exitCode, 0) << removed.messages;
        }
        run = Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)},
                        machine.home() + "/uninstall");
        EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
        EXPECT_EQ(TrawlixLeft(), std::vector<std::string>());
        EXPECT_FALSE(EntryPresent());
    }
}

// A release of the vendor's own that is not the sample: a newer readme, a larger help file, a
// file the product table has never heard of, a name outside ASCII and an uninstaller without the
// sample's padding. It is packed by the packer and installed by the installer's own steps.
class ReleaseRemoval : public Uninstaller {
protected:
    std::string release = machine.home() + "/release";
    std::string installer = machine.home() + "/Trawlix-Setup";
    const std::string kNonAscii = "Pr\u00FCfung.txt"; // as the packer is given it, in UTF-8

    void SetUp() override {
        fs::create_directories(release);
        std::vector<std::string> args = {TRAWLIX_PACK_PATH, "create", "-o",
                                         installer,         "--stub", TRAWLIX_SETUP_STUB};
        for (const ProductFile& file : kProductFiles) {
            Bytes bytes = ReadBytes(std::string(TRAWLIX_SAMPLE_DIR) + "/" + file.name);
            if (std::string(file.name) == "readme.txt")
                bytes = TextBytes("Trawlix 2.1: what is new.\r\n");
            else if (std::string(file.name) == "trawlix.hlp")
                bytes.resize(bytes.size() + 4096, 'h');
            else if (file.name == std::string(kUninstallerFile))
                while (!bytes.empty() && bytes.back() == 0)
                    bytes.pop_back();
            WriteBytes(release + "/" + file.name, bytes);
            args.push_back(release + "/" + file.name);
        }
        WriteBytes(release + "/changes.txt", TextBytes("2.1: faster spidering\r\n"));
        WriteBytes(release + "/" + kNonAscii, TextBytes("Pr\u00FCfung\r\n"));
        args.push_back(release + "/changes.txt");
        args.push_back(release + "/" + kNonAscii);
        CommandResult packed = RunCommand(args);
        ASSERT_EQ(packed.exitCode, 0) << packed.errors;
        Install(kDefaultInstallDir, installer);
    }

    std::string InstallDir() { return machine.OnDriveC("Trawlix"); }
    std::string RecordPath() { return InstallDir() + "/" + kInstallRecordName; }

    std::vector<std::string> InstalledNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(InstallDir()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    RunResult UninstallWithYes() {
        return Uninstall({Press(DialogKey::Enter), Press(DialogKey::Enter)});
    }
};

TEST_F(ReleaseRemoval, UninstallsWholeButForTheFileChangedSinceWhichIsNamed) {
    // Every file of the release, and the record, which names each of them once.
    std::vector<std::string> installed = InstalledNames();
    ASSERT_EQ(installed.size(), kProductFileCount + 3);
    Bytes record = ReadBytes(RecordPath());
    std::vector<InstalledFile> files;
    ASSERT_TRUE(ParseInstallRecord(std::string(record.begin(), record.end()), &files));
    EXPECT_EQ(files.size(), kProductFileCount + 2);

    // Changed in place, its length kept: only its content tells.
    Bytes help = ReadBytes(InstallDir() + "/trawlix.hlp");
    help[1000] ^= 0x20;
    WriteBytes(InstallDir() + "/trawlix.hlp", help);

    RunResult run = UninstallWithYes();
    EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
    EXPECT_EQ(LastSeen().list, "C:\\Trawlix\\trawlix.hlp (changed since it was installed)\r\n");
    EXPECT_EQ(InstalledNames(), std::vector<std::string>{"trawlix.hlp"});
    EXPECT_FALSE(EntryPresent());
}

// A record that is not whole is not believed: the files are judged by the product table's
// lengths, as before there was a record, and the record goes with the rest.
TEST_F(ReleaseRemoval, ADamagedRecordFallsBackToTheProductTable) {
    struct Case {
        const char* name;
        std::function<void(Bytes*)> damage;
    };
    const Case cases[] = {
        {"another version", [](Bytes* r) { (*r)[24] = '2'; }},
        {"a byte of a name changed", [](Bytes* r) { (*r)[r->size() / 2] ^= 0x01; }},
        {"cut before its end line", [](Bytes* r) { r->resize(r->size() - 14); }},
        {"cut within a line", [](Bytes* r) { r->resize(r->size() / 2); }},
        {"a line added after its end",
         [](Bytes* r) {
             Bytes more = TextBytes("00000000 5 x.txt\r\n");
             r->insert(r->end(), more.begin(), more.end());
         }},
        {"empty", [](Bytes* r) { r->clear(); }},
    };
    Bytes whole = ReadBytes(RecordPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!fs::exists(RecordPath()))
            Install(kDefaultInstallDir, installer);
        Bytes damaged = whole;
        c.damage(&damaged);
        WriteBytes(RecordPath(), damaged);
        RunResult run = UninstallWithYes();
        EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
        // The sample's lengths still match six of the files; the rest are not the sample's (the
        // name outside ASCII is left out here: its bytes are the packer's to choose).
        std::string list = LastSeen().list;
        size_t nonAscii = list.find("C:\\Trawlix\\Pr");
        ASSERT_NE(nonAscii, std::string::npos) << list;
        list.erase(nonAscii, list.find("\r\n", nonAscii) + 2 - nonAscii);
        EXPECT_EQ(list, "C:\\Trawlix\\trawlix.hlp (changed since it was installed)\r\n"
                        "C:\\Trawlix\\readme.txt (changed since it was installed)\r\n"
                        "C:\\Trawlix\\uninstall.exe (changed since it was installed)\r\n"
                        "C:\\Trawlix\\changes.txt\r\n");
        std::vector<std::string> left = InstalledNames();
        EXPECT_EQ(left.size(), 5u);
        EXPECT_FALSE(fs::exists(RecordPath()));
        for (const std::string& name : left)
            fs::remove(InstallDir() + "/" + name);
    }
}

// Names are held to the installer's rule for a member: a record with a name that leaves the
// install directory is damaged as a whole, even with every checksum right.
TEST_F(ReleaseRemoval, ARecordNamingPlacesOutsideRemovesNothingThere) {
    fs::create_directories(machine.OnDriveC("windows"));
    Bytes outside = TextBytes("someone else's\r\n");
    WriteBytes(machine.OnDriveC("x"), outside);
    WriteBytes(machine.OnDriveC("windows/x"), outside);
    uint32_t crc = uint32_t(crc32(0, outside.data(), uInt(outside.size())));
    for (const char* name : {"..\\x", "C:\\windows\\x", "../x", "..", "x:y"}) {
        SCOPED_TRACE(name);
        if (!fs::exists(RecordPath()))
            Install(kDefaultInstallDir, installer);
        std::vector<RecordedFile> files = {{"form.txt", 1402, 0},
                                           {name, uint32_t(outside.size()), crc}};
        std::string record = FormatInstallRecord(files);
        WriteBytes(RecordPath(), Bytes(record.begin(), record.end()));
        RunResult run = UninstallWithYes();
        EXPECT_EQ(run.exitCode, kUninstallDone) << run.messages;
        EXPECT_EQ(ReadBytes(machine.OnDriveC("x")), outside);
        EXPECT_EQ(ReadBytes(machine.OnDriveC("windows/x")), outside);
        // The product table judged instead: form.txt has its length, and went.
        EXPECT_FALSE(fs::exists(InstallDir() + "/form.txt"));
        for (const std::string& left : InstalledNames())
            fs::remove(InstallDir() + "/" + left);
    }
}

} // namespace
