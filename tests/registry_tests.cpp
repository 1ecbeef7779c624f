// The machine's registry on POSIX: Wine's hive file kept byte for byte around what is changed,
// the registration step's values as Wine itself would store them, safe changes between
// installers, and a running Wine server that would undo them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <sstream>

#include "common/windows_api.h"
#include "shell_and_registry/registry_entries.h"
#include "posix/testing/test_hooks.h"
#include "posix/text/utf16.h"
#include "posix/registry/wine_registry_file.h"
#include "posix/registry/wine_server.h"
#include "tests/support/installer_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const char kAppPathsKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppPaths";
const uint64_t kTime = 0x1dd8f00000000a0ULL; // 1797605805 s after 1970

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A slice of the system.reg of a prefix made by Wine 8's wineboot, and one key of values that
// Wine's own RegSetValueExA wrote, to show its escapes.
std::string Fixture() {
    return ReadText(TRAWLIX_TEST_DATA_DIR "/wine_system.reg");
}

WineRegistryFile Hive(const std::string& text) {
    WineRegistryFile hive;
    EXPECT_TRUE(hive.Parse(text));
    return hive;
}

WineRegistryFile HiveOf(const std::string& prefix) {
    return Hive(ReadText(prefix + "/system.reg"));
}

// REG_SZ data as Wine holds it: the text and its terminator.
std::u16string Sz(const char16_t* text) {
    return std::u16string(text) + u'\0';
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The file's text with the section that begins with header taken out.
std::string WithoutSection(const std::string& text, const std::string& header) {
    size_t at = text.find("\n" + header);
    if (at == std::string::npos)
        return text;
    size_t end = text.find("\n[", at + 1);
    return text.substr(0, at + 1) + (end == std::string::npos ? "" : text.substr(end + 1));
}

// An installation of 324 KiB.
const uint64_t kInstalledBytes = 331776;

int Register(const char* installDir) {
    RegisterUninstall(installDir, kInstalledBytes);
    RegisterAppPath(installDir);
    return 0;
}

// Whether Wine is here; if so, keeps the commands below from prompts and menu entries.
bool PrepareWine() {
    if (system("command -v wine >/dev/null && command -v wineboot >/dev/null") != 0)
        return false;
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
    setenv("WINEDEBUG", "-all", 1);
    return true;
}

int RunWine(const std::string& command) {
    return system(("(" + command + ") >/dev/null 2>&1").c_str());
}

std::string WineOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    return output;
}

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition())
            return true;
        usleep(50000);
    }
    return false;
}

} // namespace

TEST(WineRegistryFile, WritesBackEveryByteItDidNotChange) {
    const std::string texts[] = {
        Fixture(),
        WineRegistryFile::kEmptyMachineHive,
        "WINE REGISTRY Version 2",
        "WINE REGISTRY Version 2\r\n;; comment\r\n\r\n[A\\\\B] 1\r\n\"x\"=\"y\"\r\n",
        "WINE REGISTRY Version 2\nunknown line\n[Unclosed\n\n\n[K] 5\n#time=1\n  stray\n\n",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(Hive(text).Serialise(), text);
    EXPECT_EQ(Hive(Fixture()).SectionCount(), 10u);
}

// A hive changed again and again in memory, as a process keeps it between its calls, gives the
// same text as one read afresh from the file after each change.
TEST(WineRegistryFile, ChangedInMemoryActsAsReadAfresh) {
    using Change = std::function<void(WineRegistryFile&)>;
    const Change changes[] = {
        [](WineRegistryFile& h) { h.SetString(kUninstallKey, "DisplayName", Sz(u"T"), kTime); },
        [](WineRegistryFile& h) { h.SetDword(kUninstallKey, "NoModify", 1, kTime); },
        [](WineRegistryFile& h) { h.SetString(kUninstallKey, "DisplayName", Sz(u"U"), kTime); },
        [](WineRegistryFile& h) { h.SetString("Software\\Classes\\.chm", "", Sz(u"x"), kTime); },
        [](WineRegistryFile& h) { h.CreateKey("Zz\\Last", kTime); },
        [](WineRegistryFile& h) { h.SetString("Zz\\Last", "v", Sz(u"1"), kTime); },
        [](WineRegistryFile& h) { h.CreateKey("Aa\\First", kTime); },
        [](WineRegistryFile& h) { h.DeleteKey("Software\\Escapes"); },
        [](WineRegistryFile& h) { h.DeleteKey(kUninstallKey); },
        [](WineRegistryFile& h) { h.SetString("System\\Select", "Current", Sz(u"2"), kTime); },
    };
    const std::string texts[] = {
        Fixture(),
        WineRegistryFile::kEmptyMachineHive,
        "WINE REGISTRY Version 2",
        "WINE REGISTRY Version 2\r\n;; comment\r\n\r\n[A\\\\B] 1\r\n\"x\"=\"y\"\r\n",
        "WINE REGISTRY Version 2\n\n[System\\\\Select] 5\n#time=1\n\"Current\"=dword:1",
    };
    for (const std::string& text : texts) {
        WineRegistryFile kept = Hive(text);
        std::string written = text;
        for (size_t i = 0; i < std::size(changes); ++i) {
            SCOPED_TRACE("change " + std::to_string(i) + " of " + text.substr(0, 40));
            WineRegistryFile afresh = Hive(written);
            changes[i](kept);
            changes[i](afresh);
            written = kept.Serialise();
            ASSERT_EQ(written, afresh.Serialise());
        }
    }
}

// Deleting the key that was added gives back the file as it was; a key with keys below it stays.
TEST(WineRegistryFile, DeletesOnlyAKeyWithoutSubkeys) {
    const std::string fixture = Fixture();
    WineRegistryFile hive = Hive(fixture);
    hive.SetString(kUninstallKey, "DisplayName", Sz(u"Trawlix - Web Spider"), kTime);
    const std::string added = hive.Serialise();
    EXPECT_EQ(hive.DeleteKey("software\\microsoft\\windows\\currentversion\\uninstall"),
              WineRegistryFile::Removal::HasSubkeys);
    EXPECT_EQ(hive.Serialise(), added);
    EXPECT_EQ(hive.DeleteKey(std::string(kUninstallKey) + "\\Missing"),
              WineRegistryFile::Removal::Missing);
    EXPECT_EQ(hive.DeleteKey(kUninstallKey), WineRegistryFile::Removal::Removed);
    EXPECT_EQ(hive.Serialise(), fixture);
    EXPECT_FALSE(hive.HasKey(kUninstallKey));
    EXPECT_EQ(hive.DeleteKey(kUninstallKey), WineRegistryFile::Removal::Missing);
}

TEST(WineRegistryFile, ChangesOnlyTheValuesAndKeysSet) {
    const std::string fixture = Fixture();
    WineRegistryFile hive = Hive(fixture);
    hive.SetString("software\\microsoft\\windows\\currentversion", "programfilesdir",
                   Sz(u"D:\\Apps"), kTime);
    hive.SetString("Software\\Microsoft\\Windows\\CurrentVersion", "Aardvark", Sz(u"1"), kTime);
    hive.SetString("Software\\Microsoft\\Windows\\CurrentVersion", "Zebra", Sz(u"2"), kTime);
    hive.SetString("Software\\Microsoft\\Windows\\CurrentVersion", "Q", Sz(u"3"), kTime);
    hive.SetString(kUninstallKey, "UninstallString", Sz(u"\"C:\\Trawlix\\uninstall.exe\""), kTime);
    hive.SetString(kUninstallKey, "DisplayName", Sz(u"Trawlix - Web Spider"), kTime);
    hive.SetString("Tail\\New", "", Sz(u"end"), kTime);

    std::string expected =
        Replace(fixture,
                "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1797601086\n"
                "#time=1dd8ef5033da098\n",
                "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1797605805\n"
                "#time=1dd8f00000000a0\n\"Aardvark\"=\"1\"\n");
    expected = Replace(expected, "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n",
                       "\"ProgramFilesDir\"=\"D:\\\\Apps\"\n");
    expected =
        Replace(expected, "\"RegisteredOrganization\"", "\"Q\"=\"3\"\n\"RegisteredOrganization\"");
    expected = Replace(expected, "\"RegisteredOwner\"=\"\"\n",
                       "\"RegisteredOwner\"=\"\"\n\"Zebra\"=\"2\"\n");
    expected = Replace(
        expected, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\URL",
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Trawlix] 1797605805\n"
        "#time=1dd8f00000000a0\n\"DisplayName\"=\"Trawlix - Web Spider\"\n"
        "\"UninstallString\"=\"\\\"C:\\\\Trawlix\\\\uninstall.exe\\\"\"\n\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\URL");
    expected += "\n[Tail\\\\New] 1797605805\n#time=1dd8f00000000a0\n@=\"end\"\n";
    EXPECT_EQ(hive.Serialise(), expected);
    EXPECT_EQ(Hive(expected).SectionCount(), 12u);
}

// Each value of the key written by Wine, read and written again, is spelled as Wine spelled it.
TEST(WineRegistryFile, EscapesTextAsWineDoes) {
    WineRegistryFile wine = Hive(Fixture());
    const char* const names[] = {"Ctl7",  "CtlG",     "Embedded", "EmbeddedNoEnd", "HexFollow",
                                 "NoNul", "NulDigit", "TwoNul",   "WithNul"};
    WineRegistryFile ours = Hive(WineRegistryFile::kEmptyMachineHive);
    for (const char* name : names) {
        std::string text, wineRaw, ourRaw;
        ASSERT_TRUE(wine.GetString("Software\\Escapes", name, &text)) << name;
        std::u16string data;
        Utf8ToUtf16(text.data(), text.size(), false, &data);
        ours.SetString("Software\\Escapes", name, data + u'\0', kTime);
        ASSERT_TRUE(wine.GetRawValue("Software\\Escapes", name, &wineRaw));
        ASSERT_TRUE(ours.GetRawValue("Software\\Escapes", name, &ourRaw));
        EXPECT_EQ(ourRaw, wineRaw) << name;
    }
    std::string text;
    ASSERT_TRUE(wine.GetString("Software\\Escapes", "HexFollow", &text));
    EXPECT_EQ(text, "\xc3\xa9"
                    "a\xc3\xa9G\xc3\xa9"
                    "F\xc3\xa9");
    ASSERT_TRUE(wine.GetString("Software\\Escapes", "NulDigit", &text));
    EXPECT_EQ(text, std::string("A\0"
                                "7",
                                3));

    // Key names escape brackets but not quotation marks (as Wine wrote this key).
    ours.CreateKey("Software\\Probe\\Na\xc3\xafve [x] \"q\"/s", kTime);
    EXPECT_NE(ours.Serialise().find("\n[Software\\\\Probe\\\\Na\\xefve \\[x\\] \"q\"/s] "),
              std::string::npos);
    EXPECT_TRUE(Hive(ours.Serialise()).HasKey("software\\probe\\NA\xc3\x8fVE [X] \"Q\"/S"));
}

TEST(WineRegistryFile, MatchesKeysAndValuesWithoutCase) {
    WineRegistryFile hive = Hive(Fixture());
    EXPECT_TRUE(hive.HasKey("SOFTWARE\\MICROSOFT")); // no section, only keys below it
    EXPECT_TRUE(hive.HasKey(""));
    EXPECT_FALSE(hive.HasKey("Software\\Micro"));
    EXPECT_FALSE(hive.CreateKey("software\\microsoft\\windows\\currentversion\\UNINSTALL", kTime));
    EXPECT_TRUE(
        hive.CreateKey("SOFTWARE\\microsoft\\Windows\\CurrentVersion\\Uninstall\\TrawliX", kTime));
    EXPECT_NE(
        hive.Serialise().find(
            "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\TrawliX] "),
        std::string::npos);
    hive.SetString("Software\\Classes\\.CHM", "", Sz(u"other"), kTime);
    hive.SetString("Software\\Classes\\.chm", "Content Type", Sz(u"x"), kTime);
    hive.SetString("Software\\Classes\\.chm", "CONTENT TYPE", Sz(u"y"), kTime);
    std::string raw;
    ASSERT_TRUE(hive.GetRawValue("software\\classes\\.chm", "content type", &raw));
    EXPECT_EQ(raw, "\"y\"");
    EXPECT_NE(hive.Serialise().find("@=\"other\"\n\"Content Type\"=\"y\"\n\n"), std::string::npos);
    EXPECT_EQ(hive.SectionCount(), 11u);
    // Every letter, not only ASCII and Latin-1.
    EXPECT_TRUE(hive.CreateKey("Software\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 \xC5\xB8", kTime));
    EXPECT_FALSE(hive.CreateKey("SOFTWARE\\\xD0\xA2\xD0\x95\xD0\xA1\xD0\xA2 \xC3\xBF", kTime));
    EXPECT_TRUE(hive.HasKey("software\\\xD1\x82\xD0\xB5\xD1\x81\xD1\x82 \xC3\xBF"));
}

TEST(WineRegistryFile, RefusesTextThatIsNotAWineHive) {
    WineRegistryFile hive;
    for (const char* text :
         {"", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", "WINE REGISTRY Version 1\n"})
        EXPECT_FALSE(hive.Parse(text)) << text;
}

TEST(RegisterEntries, WriteTheUninstallEntryAsWineStoresIt) {
    // The directory in the machine's code page (1252 here), and in UTF-8.
    struct Case {
        const char* installDir;
        const char* shown;
        const char* uninstallString; // as the file spells it
    } const cases[] = {
        {"C:\\Trawlix", "C:\\Trawlix", "\"\\\"C:\\\\Trawlix\\\\uninstall.exe\\\"\""},
        {"C:\\Program Files\\Trawlix Web", "C:\\Program Files\\Trawlix Web",
         "\"\\\"C:\\\\Program Files\\\\Trawlix Web\\\\uninstall.exe\\\"\""},
        {"D:\\Sp\xe9"
         "cial",
         "D:\\Sp\xc3\xa9"
         "cial",
         "\"\\\"D:\\\\Sp\\x00e9"
         "cial\\\\uninstall.exe\\\"\""},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(),
                                   [&] { return Register(c.installDir); });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.messages, "");
        std::string text = ReadText(machine.prefix() + "/system.reg");
        EXPECT_EQ(text.compare(0, strlen(WineRegistryFile::kEmptyMachineHive),
                               WineRegistryFile::kEmptyMachineHive),
                  0);
        WineRegistryFile hive = Hive(text);
        std::string raw, value;
        ASSERT_TRUE(hive.GetRawValue(kUninstallKey, "DisplayName", &raw)) << c.installDir;
        EXPECT_EQ(raw, "\"Trawlix - Web Spider\"");
        ASSERT_TRUE(hive.GetRawValue(kUninstallKey, "UninstallString", &raw));
        EXPECT_EQ(raw, c.uninstallString);
        ASSERT_TRUE(hive.GetString(kUninstallKey, "UninstallString", &value));
        EXPECT_EQ(value, "\"" + std::string(c.shown) + "\\uninstall.exe\"");
        // The application's path key begins with a backslash: refused, so nothing else is there.
        EXPECT_EQ(hive.SectionCount(), 1u);
        EXPECT_FALSE(hive.HasKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppPaths"));
    }
}

TEST(RegisterEntries, RunAgainReplaceTheValuesAndKeepTheRest) {
    TestMachine machine;
    fs::create_directories(machine.prefix());
    const std::string fixture = Fixture();
    WriteText(machine.prefix() + "/system.reg", fixture);
    for (const char* dir : {"C:\\First", "C:\\Trawlix", "C:\\Trawlix"})
        EXPECT_EQ(
            RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] { return Register(dir); })
                .exitCode,
            0);
    std::string text = ReadText(machine.prefix() + "/system.reg");
    const std::string header =
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Trawlix] ";
    size_t at = text.find(header);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(header, at + 1), std::string::npos);
    std::string section = text.substr(at, text.find("\n\n", at) - at);
    // Every value of the entry, in the order Wine keeps them, each once.
    EXPECT_EQ(section.substr(section.find("\n\"")),
              "\n\"DisplayIcon\"=\"C:\\\\Trawlix\\\\Trawlix.exe\"\n"
              "\"DisplayName\"=\"Trawlix - Web Spider\"\n"
              "\"DisplayVersion\"=\"1.0\"\n"
              "\"EstimatedSize\"=dword:00000144\n"
              "\"InstallLocation\"=\"C:\\\\Trawlix\"\n"
              "\"NoModify\"=dword:00000001\n"
              "\"NoRepair\"=dword:00000001\n"
              "\"Publisher\"=\"The Trawlix developers\"\n"
              "\"QuietUninstallString\"=\"\\\"C:\\\\Trawlix\\\\uninstall.exe\\\" /S\"\n"
              "\"UninstallString\"=\"\\\"C:\\\\Trawlix\\\\uninstall.exe\\\"\"");
    EXPECT_EQ(WithoutSection(text, header), fixture);
    for (const fs::directory_entry& entry : fs::directory_iterator(machine.prefix())) {
        std::string name = entry.path().filename();
        EXPECT_TRUE(name == "system.reg" || name == "system.reg.lock" || name == "dosdevices" ||
                    name == "drive_c")
            << name;
    }
}

TEST(RegisterEntries, AnUninstallKeyThatCannotBeMadeStillLetsTheAppPathBeTried) {
    TestMachine machine;
    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [] {
        FailRegistryKeyForTesting(kUninstallKey, ERROR_ACCESS_DENIED);
        Register("C:\\Trawlix");
        const std::vector<std::string> expected = {kUninstallKey, kAppPathsKey};
        return RegistryKeysAskedForTesting() == expected ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_FALSE(fs::exists(machine.prefix() + "/system.reg"));
}

// What the registry calls give and store, in the cases Wine was measured in.
TEST(RegistryCalls, StoreStringsAndRefuseKeysAsWineDoes) {
    struct Set {
        const char* name;
        std::string data;
        DWORD size;
        const char* stored; // as the file spells it
    } const sets[] = {
        {"WithNul", std::string("AB\0", 3), 3, "\"AB\""},
        {"NoNul", "AB", 2, "\"AB\""}, // the terminator left out of the size is added
        {"Embedded", std::string("A\0B\0", 4), 4, "\"A\\0B\""},
        {"EmbeddedNoEnd", std::string("A\0B", 3), 3, "\"A\\0B\""},
        {"TwoNul", std::string("AB\0\0", 4), 4, "\"AB\\0\""},
        {"Zero", "AB", 0, "hex(1):"},
        {"", std::string("default\0", 8), 8, "\"default\""},
    };
    TestMachine machine;
    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] {
        HKEY key, other;
        int failures = 0;
        auto expect = [&](bool ok, const char* what) {
            if (!ok) {
                fprintf(stderr, "%s\n", what);
                ++failures;
            }
        };
        expect(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Probe\\\\Deep\\", &key) == 0, "create");
        for (const Set& set : sets)
            expect(RegSetValueExA(key, set.name, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(set.data.data()), set.size) == 0,
                   set.name);
        expect(RegCloseKey(key) == 0, "close");
        expect(RegCloseKey(key) == ERROR_INVALID_HANDLE, "second close");
        expect(RegSetValueExA(key, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2) ==
                   ERROR_INVALID_HANDLE,
               "set on a closed key");
        expect(RegCreateKeyA(HKEY_LOCAL_MACHINE, "\\Software\\Probe\\Other", &other) ==
                       ERROR_BAD_PATHNAME &&
                   other == nullptr,
               "leading backslash");
        expect(RegCreateKeyA(HKEY_LOCAL_MACHINE, "software\\PROBE", &key) == 0, "open");
        expect(RegCreateKeyA(key, "Sub", &other) == 0, "create below an open key");
        expect(RegCloseKey(other) == 0 && RegCloseKey(key) == 0, "close both");
        return failures;
    });
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    WineRegistryFile hive = HiveOf(machine.prefix());
    for (const Set& set : sets) {
        std::string raw;
        ASSERT_TRUE(hive.GetRawValue("Software\\Probe\\Deep", set.name, &raw)) << set.name;
        EXPECT_EQ(raw, set.stored) << set.name;
    }
    EXPECT_TRUE(hive.HasKey("Software\\Probe\\Sub"));
    EXPECT_FALSE(hive.HasKey("Software\\Probe\\Other"));
    EXPECT_EQ(hive.SectionCount(), 2u); // Deep and Sub; Probe has keys below it, so no section
}

TEST(RegistryCalls, TwoInstallersAtOnceKeepEachOthersValues) {
    TestMachine machine;
    fs::create_directories(machine.prefix());
    WriteText(machine.prefix() + "/system.reg", Fixture());
    const int kRounds = 40;
    pid_t children[2];
    for (int who = 0; who < 2; ++who) {
        fflush(nullptr);
        children[who] = fork();
        if (children[who] == 0) {
            for (int i = 0; i < kRounds; ++i) {
                std::string name = std::string(1, char('A' + who)) + std::to_string(i);
                HKEY key;
                if (RegCreateKeyA(HKEY_LOCAL_MACHINE, ("Software\\Race\\" + name).c_str(), &key) ||
                    RegSetValueExA(key, "Who", 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(name.c_str()),
                                   DWORD(name.size() + 1)) ||
                    RegCloseKey(key) ||
                    RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Race\\Shared", &key) ||
                    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("1"),
                                   2) ||
                    RegCloseKey(key))
                    _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    WineRegistryFile hive = HiveOf(machine.prefix());
    for (int who = 0; who < 2; ++who) {
        for (int i = 0; i < kRounds; ++i) {
            std::string name = std::string(1, char('A' + who)) + std::to_string(i), value;
            EXPECT_TRUE(hive.GetString("Software\\Race\\" + name, "Who", &value) && value == name)
                << name;
            EXPECT_TRUE(hive.GetString("Software\\Race\\Shared", name, &value)) << name;
        }
    }
    EXPECT_EQ(hive.SectionCount(), 10u + 2 * kRounds + 1);
}

// A process keeps the hive it last read or wrote; whatever happens to the file between two of its
// calls (another installer's change, the file replaced or rewritten in place with its size and
// times kept, removed, made something else) is what the next call reads and changes.
TEST(RegistryCalls, SeeWhatHappensToTheFileBetweenTwoCalls) {
    const std::string kBefore = "\"Marker\"=\"befor\"", kAfter = "\"Marker\"=\"after\"";
    auto marked = [&](const std::string& hive) { return Replace(ReadText(hive), kBefore, kAfter); };
    struct Case {
        const char* what;
        std::function<void(const std::string& hive)> between;
        const char* read; // the marker as the process reads it after the change
        LONG second;      // what setting the second value gives
        bool earlierKept; // what the process wrote before, and the keys of the fixture
    } const cases[] = {
        {"another installer sets the marker",
         [](const std::string&) {
             fflush(nullptr);
             pid_t other = fork();
             if (other == 0) {
                 HKEY key;
                 _exit(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Other", &key) != 0 ||
                       RegSetValueExA(key, "Marker", 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>("after"), 6) != 0);
             }
             int status;
             waitpid(other, &status, 0);
         },
         "after", ERROR_SUCCESS, true},
        {"replaced by a file of the same size and times",
         [&](const std::string& hive) {
             struct stat old;
             stat(hive.c_str(), &old);
             std::string text = marked(hive);
             WriteText(hive + ".new", text);
             const struct timespec times[2] = {old.st_atim, old.st_mtim};
             utimensat(AT_FDCWD, (hive + ".new").c_str(), times, 0);
             rename((hive + ".new").c_str(), hive.c_str());
         },
         "after", ERROR_SUCCESS, true},
        {"rewritten in place with its size and times kept",
         [&](const std::string& hive) {
             struct stat old;
             stat(hive.c_str(), &old);
             std::string text = marked(hive);
             int fd = open(hive.c_str(), O_WRONLY);
             ssize_t written = pwrite(fd, text.data(), text.size(), 0);
             const struct timespec times[2] = {old.st_atim, old.st_mtim};
             futimens(fd, times);
             close(fd);
             EXPECT_EQ(written, ssize_t(text.size()));
         },
         "after", ERROR_SUCCESS, true},
        {"removed", [](const std::string& hive) { unlink(hive.c_str()); }, "not found",
         ERROR_SUCCESS, false},
        {"made a file that is not a Wine hive",
         [](const std::string& hive) { WriteText(hive, "REGEDIT4\n"); }, "damaged", ERROR_BADDB,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine machine;
        fs::create_directories(machine.prefix());
        const std::string hive = machine.prefix() + "/system.reg";
        WriteText(hive, Fixture());
        RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [&] {
            HKEY other, key;
            if (RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Other", &other) != 0 ||
                RegSetValueExA(other, "Marker", 0, REG_SZ, reinterpret_cast<const BYTE*>("befor"),
                               6) != 0 ||
                RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Cache", &key) != 0 ||
                RegSetValueExA(key, "First", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2) != 0)
                return -1;
            c.between(hive);
            HKEY opened;
            char marker[16] = "";
            DWORD size = sizeof marker;
            LONG open =
                RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Other", 0, KEY_QUERY_VALUE, &opened);
            if (open == ERROR_SUCCESS &&
                RegQueryValueExA(opened, "Marker", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(marker), &size) != ERROR_SUCCESS)
                return -2;
            fprintf(stderr, "read: %s\n",
                    open == ERROR_SUCCESS          ? marker
                    : open == ERROR_FILE_NOT_FOUND ? "not found"
                    : open == ERROR_BADDB          ? "damaged"
                                                   : "other error");
            LONG second =
                RegSetValueExA(key, "Second", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2);
            fprintf(stderr, "second: %ld\n", long(second));
            return 0;
        });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.messages.find("second: " + std::to_string(c.second) + "\n"),
                  std::string::npos)
            << run.messages;
        EXPECT_NE(run.messages.find(std::string("read: ") + c.read + "\n"), std::string::npos)
            << run.messages;
        if (c.second == ERROR_BADDB) {
            EXPECT_EQ(ReadText(hive), "REGEDIT4\n");
            continue;
        }
        WineRegistryFile after = HiveOf(machine.prefix());
        std::string value;
        EXPECT_TRUE(after.GetString("Software\\Cache", "Second", &value) && value == "2");
        EXPECT_EQ(after.GetString("Software\\Cache", "First", &value), c.earlierKept);
        EXPECT_EQ(after.HasKey("Software\\Classes\\.chm"), c.earlierKept) << "the fixture's keys";
        if (c.earlierKept) {
            EXPECT_TRUE(after.GetString("Software\\Other", "Marker", &value) && value == "after")
                << value;
        }
    }
}

// A change that could not be written is not written later with the next one: the caller was told
// it failed.
TEST(RegistryCalls, NeverWriteAValueWhoseWriteFailed) {
    TestMachine machine;
    fs::create_directories(machine.prefix());
    WriteText(machine.prefix() + "/system.reg", Fixture());
    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [] {
        HKEY key;
        auto set = [&](const char* name) {
            return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
        };
        if (RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Cache", &key) != 0 || set("First") != 0)
            return 1;
        // A file size limit far below the hive's makes its next write fail.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit, small = {100, 100};
        getrlimit(RLIMIT_FSIZE, &limit);
        small.rlim_max = limit.rlim_max;
        setrlimit(RLIMIT_FSIZE, &small);
        LONG lost = set("Lost");
        setrlimit(RLIMIT_FSIZE, &limit);
        return lost == ERROR_WRITE_FAULT && set("Third") == 0 ? 0 : 2;
    });
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    WineRegistryFile hive = HiveOf(machine.prefix());
    std::string value;
    EXPECT_TRUE(hive.GetString("Software\\Cache", "First", &value));
    EXPECT_TRUE(hive.GetString("Software\\Cache", "Third", &value));
    EXPECT_FALSE(hive.GetString("Software\\Cache", "Lost", &value));
    EXPECT_EQ(hive.SectionCount(), 11u);
}

// A server's lock as Wine 8 lays it out when /run/user/<uid> is missing: a directory in the
// temporary directory, named in the prefix's "wineserver" file, holding server-<dev>-<inode>.
TEST(RegistryCalls, WriteNothingWhileAWineServerHoldsThePrefix) {
    TestMachine machine;
    TempDir temporary;
    fs::create_directories(machine.prefix());
    struct stat info;
    ASSERT_EQ(stat(machine.prefix().c_str(), &info), 0);
    char name[64];
    snprintf(name, sizeof name, "/wine-Test01/server-%llx-%llx", (unsigned long long)info.st_dev,
             (unsigned long long)info.st_ino);
    std::string serverDir = temporary.path() + name;
    fs::create_directories(serverDir);
    WriteText(machine.prefix() + "/wineserver", "wine-Test01");
    int lock = open((serverDir + "/lock").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    struct flock held = {};
    held.l_type = F_WRLCK;
    held.l_len = 1;
    ASSERT_EQ(fcntl(lock, F_SETLK, &held), 0);
    setenv("TMPDIR", temporary.path().c_str(), 1);

    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [] {
        HKEY key;
        return RegCreateKeyA(HKEY_LOCAL_MACHINE, kUninstallKey, &key) == ERROR_SHARING_VIOLATION
                   ? Register("C:\\Trawlix")
                   : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.messages.find("Wine is running on the prefix " + machine.prefix() + ","),
              std::string::npos)
        << run.messages;
    EXPECT_NE(run.messages.find("\"wineserver -k\""), std::string::npos);
    EXPECT_FALSE(fs::exists(machine.prefix() + "/system.reg"));

    close(lock);
    run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [] { return Register("C:\\T"); });
    unsetenv("TMPDIR");
    EXPECT_EQ(run.messages, "");
    EXPECT_TRUE(HiveOf(machine.prefix()).HasKey(kUninstallKey));
}

TEST(RegistryCalls, LeaveAFileThatIsNotAWineHiveAsItIs) {
    TestMachine machine;
    fs::create_directories(machine.prefix());
    WriteText(machine.prefix() + "/system.reg", "REGEDIT4\n");
    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(), [] {
        HKEY key;
        return RegCreateKeyA(HKEY_LOCAL_MACHINE, kUninstallKey, &key) == ERROR_BADDB ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, machine.prefix() +
                                "/system.reg is not a Wine registry file; it was left as it is.\n");
    EXPECT_EQ(ReadText(machine.prefix() + "/system.reg"), "REGEDIT4\n");
}

TEST(RegistryWithWine, SeesARunningServer) {
    if (!PrepareWine())
        GTEST_SKIP() << "wine is not installed";
    TestMachine machine;
    TempDir temporary; // where the server keeps its socket and lock
    setenv("TMPDIR", temporary.path().c_str(), 1);
    fs::create_directories(machine.prefix());
    pid_t server = fork();
    if (server == 0) {
        execlp("wineserver", "wineserver", "-f", "-p", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ends the server however the test ends, so no process outlives it.
    std::unique_ptr<pid_t, void (*)(pid_t*)> reaper(&server, [](pid_t* pid) {
        int status;
        for (int i = 0; i < 100 && waitpid(*pid, &status, WNOHANG) == 0; ++i) {
            RunWine("wineserver -k");
            usleep(100000);
        }
        if (waitpid(*pid, &status, WNOHANG) == 0) {
            kill(*pid, SIGKILL);
            waitpid(*pid, &status, 0);
        }
    });
    ASSERT_TRUE(WaitFor([&] { return WineServerRunning(machine.prefix()); }));
    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(),
                               [] { return Register("C:\\Trawlix"); });
    EXPECT_NE(run.messages.find("Wine is running on the prefix " + machine.prefix()),
              std::string::npos)
        << run.messages;
    EXPECT_FALSE(fs::exists(machine.prefix() + "/system.reg"));
    run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(),
                     [] { return int(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey)); });
    EXPECT_EQ(run.exitCode, ERROR_SHARING_VIOLATION) << "the uninstall entry goes the same way";
    reaper.reset();
    EXPECT_FALSE(WineServerRunning(machine.prefix()));
    unsetenv("TMPDIR");
}

// Wine itself, started on a prefix it made, reads what was written and loses none of its keys.
TEST(RegistryWithWine, ReadsTheUninstallEntryOfAPrefixItMade) {
    if (!PrepareWine())
        GTEST_SKIP() << "wine is not installed";
    TestMachine machine;
    TempDir temporary;
    setenv("TMPDIR", temporary.path().c_str(), 1);
    ASSERT_EQ(RunWine("wineboot -i && wineserver -w"), 0);
    const std::string before = ReadText(machine.prefix() + "/system.reg");
    ASSERT_GT(Hive(before).SectionCount(), 1000u);

    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(),
                               [] { return Register("C:\\Trawlix"); });
    EXPECT_EQ(run.messages, "");
    const std::string after = ReadText(machine.prefix() + "/system.reg");
    EXPECT_EQ(Hive(after).SectionCount(), Hive(before).SectionCount() + 1);
    EXPECT_EQ(WithoutSection(after,
                             "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
                             "Trawlix] "),
              before);

    std::string query = WineOutput(
        "wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trawlix'");
    EXPECT_NE(query.find("    DisplayName    REG_SZ    Trawlix - Web Spider\n"), std::string::npos)
        << query;
    for (const char* line :
         {"    UninstallString    REG_SZ    \"C:\\Trawlix\\uninstall.exe\"\n",
          "    QuietUninstallString    REG_SZ    \"C:\\Trawlix\\uninstall.exe\" /S\n",
          "    InstallLocation    REG_SZ    C:\\Trawlix\n",
          "    EstimatedSize    REG_DWORD    0x144\n", "    NoModify    REG_DWORD    0x1\n",
          "    NoRepair    REG_DWORD    0x1\n"})
        EXPECT_NE(query.find(line), std::string::npos) << line << query;
    std::string list = WineOutput("wine uninstaller --list");
    EXPECT_NE(list.find("|||Trawlix - Web Spider"), std::string::npos) << list;
    RunWine("wineserver -k; wineserver -w");
    unsetenv("TMPDIR");
}

// A prefix the installer made by itself: Wine, setting it up when first started on it, keeps the
// entry and writes it back exactly as it was written.
TEST(RegistryWithWine, KeepsTheEntryWhenItSetsUpAPrefixTheInstallerMade) {
    if (!PrepareWine())
        GTEST_SKIP() << "wine is not installed";
    TestMachine machine;
    TempDir temporary;
    setenv("TMPDIR", temporary.path().c_str(), 1);
    RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, machine.prefix(),
                               [] { return Register("C:\\Trawlix"); });
    EXPECT_EQ(run.messages, "");
    std::string ours = ReadText(machine.prefix() + "/system.reg");
    ours = ours.substr(strlen(WineRegistryFile::kEmptyMachineHive) + 1);

    std::string query = WineOutput(
        "wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trawlix'");
    EXPECT_NE(query.find("    UninstallString    REG_SZ    \"C:\\Trawlix\\uninstall.exe\"\n"),
              std::string::npos)
        << query;
    EXPECT_EQ(RunWine("wineserver -w"), 0);
    std::string wine = ReadText(machine.prefix() + "/system.reg");
    EXPECT_GT(Hive(wine).SectionCount(), 1000u);
    EXPECT_NE(wine.find("\n" + ours), std::string::npos) << ours;
    unsetenv("TMPDIR");
}
