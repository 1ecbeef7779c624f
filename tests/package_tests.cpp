// The integrity check and the extraction, run as the installer runs them: in a child process
// whose own file is a crafted installer and whose machine is a fresh prefix.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/product_files.h"
#include "package/extraction/extract.h"
#include "package/extraction/install_record.h"
#include "package/extraction/write_ahead.h"
#include "posix/testing/test_hooks.h"
#include "tests/support/installer_run.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"

namespace {

const char kDamaged[] = "Install error: An error has been detected in the install file!\n"
                        "Installation aborted.\n\n";

// What the driver does with the package: check it, then extract into installDir.
int VerifyAndExtract(const char* installDir) {
    VerifyAndExtractAll(installDir);
    return 0;
}

class Installer : public ::testing::Test {
protected:
    TempDir scratch;
    std::string installer = scratch.path() + "/installer";
    std::string prefix = scratch.path() + "/prefix";
    std::string installDir = DriveC(prefix) + "/Trawlix";

    void SetUp() override { std::filesystem::create_directories(installDir); }

    // threads: how many threads the installer may start, or -1 for no limit.
    RunResult Run(const TestPackage& package, const char* dir = "C:\\Trawlix", int threads = -1) {
        WriteBytes(installer, package.bytes);
        return RunInChild(installer, prefix, [dir, threads] {
            LimitThreadsForTesting(threads);
            return VerifyAndExtract(dir);
        });
    }

    // What the members became: every entry of the install directory but the install record.
    std::vector<std::string> Installed() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(installDir))
            if (entry.path().filename() != kInstallRecordName)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string InstalledText(const std::string& name) {
        Bytes bytes = ReadBytes(installDir + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    }
};

const Bytes kStub = TextBytes("MZ this stands in for the installer's own executable image");

std::vector<TestMember> ThreeMembers() {
    return {{"app.exe", TextBytes(std::string(5000, 'a') + "end of app")},
            {"notes.txt", TextBytes("Some notes.\r\n")},
            {"readme.txt", TextBytes("Read me first.\r\n")}};
}

TEST_F(Installer, ExtractsEveryMemberOfTheSampleInstaller) {
    WriteBytes(installer, ReadBytes(TRAWLIX_SAMPLE_INSTALLER));
    RunResult result =
        RunInChild(installer, prefix, [] { return VerifyAndExtract("C:\\Trawlix"); });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.messages, "");
    for (const ProductFile& file : kProductFiles)
        EXPECT_EQ(ReadBytes(installDir + "/" + file.name),
                  ReadBytes(std::string(TRAWLIX_SAMPLE_DIR) + "/" + file.name))
            << file.name;
    EXPECT_EQ(Installed().size(), kProductFileCount);
}

// A file of several MiB is checked in pieces, on as many threads as can be had: a byte on either
// side of a MiB boundary, or in the last short piece, still fails the check, and the untouched
// file passes with no thread, one or all of them.
TEST_F(Installer, LargeFileIsCheckedWholeWhateverTheThreads) {
    Bytes stub(3 * 1024 * 1024 + 12345);
    for (size_t i = 0; i < stub.size(); ++i)
        stub[i] = uint8_t(i * 2654435761u >> 13);
    TestPackage good = BuildPackage(stub, ThreeMembers());
    for (int threads : {0, 1, -1}) {
        EXPECT_EQ(Run(good, "C:\\Trawlix", threads).messages, "") << threads << " threads";
        EXPECT_EQ(Installed().size(), 3u) << threads << " threads";
        std::filesystem::remove_all(installDir);
        std::filesystem::create_directories(installDir);
    }
    for (size_t position : {size_t(1 << 20) - 1, size_t(1 << 20), size_t(2 << 20) + 7,
                            stub.size() + 10, good.bytes.size() - 6}) {
        TestPackage damaged = good;
        damaged.bytes[position] ^= 0x01;
        EXPECT_EQ(Run(damaged).messages, kDamaged) << "byte " << position;
        EXPECT_TRUE(Installed().empty()) << "byte " << position;
    }
}

// Crafted and damaged packages are in the hostile-package table (hostile_package_tests.cpp).
// A file that is not there is no damaged one: the user is told which file can't be read, and why.
TEST_F(Installer, AnOwnFileThatCannotBeReadIsNamed) {
    RunResult missing = RunInChild(scratch.path() + "/no-such-file", prefix,
                                   [] { return VerifyAndExtract("C:\\Trawlix"); });
    std::string windowsPath = "Z:" + scratch.path() + "/no-such-file";
    for (char& c : windowsPath)
        c = c == '/' ? '\\' : c;
    EXPECT_EQ(missing.messages, "Install error: This installer can't open its own file " +
                                    windowsPath + ": it is not there.\nInstallation aborted.\n\n");
    EXPECT_TRUE(Installed().empty());
}

TEST_F(Installer, StubOnlyPackagePassesAndExtractsNothing) {
    RunResult result = Run(BuildPackage(kStub, {}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.messages, "");
    EXPECT_TRUE(Installed().empty());
}

// Three members whose second, "notes.txt", claims one byte more than its stream gives.
TestPackage NotesOneByteShort() {
    TestPackage package = BuildPackage(kStub, ThreeMembers());
    PackageEntry notes = package.Record(2);
    notes.uncompressedLength += 1;
    package.SetRecord(2, notes);
    package.FixCrc();
    return package;
}

// The walk goes from the last record back, so a failure at the second record read leaves
// exactly the last member in place.
TEST_F(Installer, WalksFromTheLastRecordBackwards) {
    RunResult result = Run(NotesOneByteShort());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Installed(), (std::vector<std::string>{"notes.txt", "readme.txt"}));
    EXPECT_EQ(InstalledText("readme.txt"), "Read me first.\r\n");
    EXPECT_EQ(InstalledText("notes.txt"), "");
}

// A member that fails leaves the file that was there before as it was.
TEST_F(Installer, FailedMemberKeepsTheOlderCopyOfItsFile) {
    WriteBytes(installDir + "/notes.txt", TextBytes("last version's notes"));
    RunResult result = Run(NotesOneByteShort());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(InstalledText("notes.txt"), "last version's notes");
    EXPECT_EQ(Installed(), (std::vector<std::string>{"notes.txt", "readme.txt"}));
}

TEST_F(Installer, FileThatCannotBeCreatedEndsTheRunBeforeItsDataIsRead) {
    std::filesystem::create_directory(installDir + "/notes.txt");
    RunResult result = Run(BuildPackage(kStub, ThreeMembers()));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.messages, "Install error: Error creating  C:\\Trawlix\\notes.txt\n");
    EXPECT_EQ(Installed(), (std::vector<std::string>{"notes.txt", "readme.txt"}));
}

TEST_F(Installer, ReplacesFilesAndMatchesNamesWithoutRegardToCase) {
    WriteBytes(installDir + "/README.TXT", Bytes(100000, 'x'));
    WriteBytes(installDir + "/keep.dat", TextBytes("not ours"));
    RunResult result = Run(BuildPackage(kStub, ThreeMembers()));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(InstalledText("README.TXT"), "Read me first.\r\n");
    EXPECT_EQ(InstalledText("keep.dat"), "not ours");
    EXPECT_EQ(Installed().size(), 4u);
}

TEST_F(Installer, EmptyAndIncompressibleMembersAreWrittenWhole) {
    Bytes noise(70000);
    uint32_t state = 12345;
    for (unsigned char& byte : noise)
        byte = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    TestPackage package = BuildPackage(kStub, {{"empty.txt", {}}, {"noise.bin", noise}});
    ASSERT_GT(package.Record(2).compressedLength, noise.size());
    RunResult result = Run(package);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadBytes(installDir + "/noise.bin"), noise);
    EXPECT_EQ(InstalledText("empty.txt"), "");
}

TEST_F(Installer, JoinedPathOverTheLimitIsRefusedAndCreatesNothing) {
    std::string dir = "C:\\" + std::string(240, 'd');
    std::filesystem::create_directories(DriveC(prefix) + "/" + std::string(240, 'd'));
    TestPackage package = BuildPackage(kStub, {{"a-name-of-twenty.txt", TextBytes("x")}});
    WriteBytes(installer, package.bytes);
    RunResult result =
        RunInChild(installer, prefix, [&dir] { return VerifyAndExtract(dir.c_str()); });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.messages,
              "Install error: Error creating  " + dir + "\\a-name-of-twenty.txt\n");
    EXPECT_TRUE(std::filesystem::is_empty(DriveC(prefix) + "/" + std::string(240, 'd')));
}

// A name Windows could match with another member's must wait its turn, and so must every name
// after one that could stand for a name it does not spell (a short alias, a letter beyond ASCII).
TEST(WriteAhead, OnlyNamesNoEarlierMemberCouldAlsoName) {
    struct {
        const char* what;
        std::vector<const char*> names; // in walk order
        std::vector<bool> ahead;
    } cases[] = {
        {"distinct names", {"a.txt", "b.txt", "a.txt.bak"}, {true, true, true}},
        {"the same name twice", {"a.txt", "b.txt", "a.txt"}, {true, true, false}},
        {"the same but for case", {"Readme.TXT", "README.txt", "readme.txt"}, {true, false, false}},
        {"a short alias, and after it", {"a.txt", "LONGNA~1.TXT", "b.txt"}, {true, false, false}},
        {"a letter beyond ASCII, and after it",
         {"a.txt", "caf\xe9.txt", "k.txt"},
         {true, false, false}},
        {"one like a name before it", {"x~y.txt", "c.txt"}, {false, false}},
    };
    for (const auto& c : cases) {
        BeginWriteAheadNames();
        std::vector<bool> ahead;
        for (const char* name : c.names)
            ahead.push_back(MayWriteAhead(name));
        EXPECT_EQ(ahead, c.ahead) << c.what;
    }
    BeginWriteAheadNames();
    EXPECT_TRUE(MayWriteAhead("a.txt")) << "a new run forgets the names of the one before";
}

// Members of one name in any case, many of them and short, so that several threads would write
// them at once: each file ends with the member walked last, in the case of the one walked first.
TEST_F(Installer, MembersOfOneNameInAnyCaseEndAsTheLastOneWalked) {
    const size_t kPairs = 300;
    std::vector<TestMember> members;
    // The directory is walked from its last record, so the upper-case member of a pair goes first.
    for (size_t i = 0; i < kPairs; ++i) {
        std::string number = std::to_string(i);
        members.push_back({"dup" + number + ".txt", TextBytes("walked last " + number)});
    }
    for (size_t i = 0; i < kPairs; ++i) {
        std::string number = std::to_string(i);
        members.push_back({"DUP" + number + ".TXT", TextBytes("walked first " + number)});
    }
    RunResult result = Run(BuildPackage(kStub, members));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Installed().size(), kPairs);
    for (size_t i = 0; i < kPairs; ++i) {
        std::string number = std::to_string(i);
        EXPECT_EQ(InstalledText("DUP" + number + ".TXT"), "walked last " + number) << number;
    }
}

} // namespace

// Members are inflated several at a time and written on a thread of their own, yet a failure must
// leave what extracting them one by one leaves: every member before it whole, none after it. The
// same holds when no thread can be started, or only the writer.
TEST_F(Installer, FailureAmongManyMembersLeavesExactlyTheMembersBeforeIt) {
    const size_t kMembers = 400, kFailing = 120; // directory positions, from 1
    std::vector<TestMember> members;
    for (size_t i = 1; i <= kMembers; ++i) {
        char name[16];
        snprintf(name, sizeof name, "m%03zu.txt", i);
        std::string text;
        // Varied sizes, one member larger than all the others together, so the queue fills up.
        size_t lines = i == 300 ? 400000 : (i * 7919) % 900;
        for (size_t line = 0; line < lines; ++line)
            text += name + std::to_string(line * i) + "\r\n";
        members.push_back({name, TextBytes(text)});
    }
    struct Case {
        const char* what;
        void (*damage)(TestPackage&, const std::string& installDir);
        const char* message; // null: the run succeeds
        bool leavesFailingFile;
    } cases[] = {
        {"nothing is wrong", [](TestPackage&, const std::string&) {}, nullptr, true},
        {"its stream is broken",
         [](TestPackage& p, const std::string&) {
             PackageEntry e = p.Record(kFailing);
             p.bytes[e.offset + e.compressedLength - 1] ^= 1;
         },
         "ERROR decompressing C:\\Trawlix\\m120.txt", true},
        {"a directory stands in its file's place",
         [](TestPackage&, const std::string& dir) {
             std::filesystem::create_directory(dir + "/m120.txt");
         },
         "Error creating  C:\\Trawlix\\m120.txt", true},
        {"its name is not a bare name",
         [](TestPackage& p, const std::string&) {
             PackageEntry e = p.Record(kFailing);
             strcpy(e.name, "..\\m120.txt");
             p.SetRecord(kFailing, e);
         },
         "Error creating  C:\\Trawlix\\..\\m120.txt", false},
    };
    TestPackage intact = BuildPackage(kStub, members);
    for (int threads : {-1, 0, 1}) {
        for (const Case& c : cases) {
            std::string what = std::string(c.what) + ", threads " + std::to_string(threads);
            std::filesystem::remove_all(installDir);
            std::filesystem::create_directories(installDir);
            TestPackage package = intact;
            c.damage(package, installDir);
            package.FixCrc();
            RunResult result = Run(package, "C:\\Trawlix", threads);
            EXPECT_EQ(result.exitCode, c.message == nullptr ? 0 : 1) << what;
            EXPECT_EQ(result.messages,
                      c.message == nullptr ? "" : std::string("Install error: ") + c.message + "\n")
                << what;
            size_t firstAbsent = c.message == nullptr ? 0 : kFailing;
            for (size_t i = firstAbsent + 1; i <= kMembers; ++i) {
                const TestMember& member = members[i - 1];
                EXPECT_EQ(ReadBytes(installDir + "/" + member.name), member.data)
                    << what << ": " << member.name;
            }
            for (size_t i = 1; i < firstAbsent; ++i)
                EXPECT_FALSE(PathExists(installDir + "/" + members[i - 1].name))
                    << what << ": " << members[i - 1].name;
            EXPECT_EQ(PathExists(installDir + "/m120.txt"), c.leavesFailingFile) << what;
        }
    }
}
