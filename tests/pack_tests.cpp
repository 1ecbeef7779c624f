/*
 * Runs the packer program through the shell on generated members and checks the installer it
 * writes. The fixture writes a stub and the members into a temporary directory, and Pack goes
 * through the same set again to build the command, so Members must give equal data at every call.
 * The installers are then compared byte for byte between one thread and eight, or unpacked by the
 * extraction code in a child process and compared with the members. The last test makes the packer
 * fail and looks at its message and at what is left.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "package/extract.h"
#include "tests/support/installer_run.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"
#include "tools/member_compressor.h"

namespace {

// The unsigned seed wraps at 32 bits and its top byte picks the letter. Seed 1 first becomes
// 1015568748, whose top byte is 60; 60 % 6 is 0, so the data starts with 'a'. A spread of 6
// compresses well, while 256 lets any byte value appear. spread must not be 0.
Bytes Pattern(size_t size, uint32_t seed, unsigned spread) {
    Bytes bytes(size);
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = (unsigned char)('a' + (seed >> 24) % spread);
    }
    return bytes;
}

// Members of every shape the packer treats differently: empty, one byte, below a block, several
// blocks (compressible and not).
std::vector<TestMember> Members() {
    return {
        {"empty.txt", {}},
        {"one.bin", {7}},
        {"readme.txt", TextBytes("Trawlix - Web Spider\r\n")},
        {"trawlix.exe", Pattern(3 * kBlockSize + 4321, 1, 6)},
        {"noise.dll", Pattern(2 * kBlockSize + 1, 2, 256)},
        {"zeros.dat", Bytes(kBlockSize + 1, 0)},
    };
}

// Returns nothing, as ASSERT_EQ needs of the function it stands in. flags stays unquoted so that
// the shell splits "-j 8 --best" into separate arguments.
void Pack(const std::string& dir, const std::string& output, const std::string& flags) {
    std::string command = std::string("'") + TRAWLIX_PACK_PATH + "' create -o '" + output +
                          "' --stub '" + dir + "/stub' " + flags;
    for (const TestMember& member : Members())
        command += " '" + dir + "/" + member.name + "'";
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

class Packed : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(files.path() + "/stub", TextBytes("MZ stub"));
        for (const TestMember& member : Members())
            WriteBytes(files.path() + "/" + member.name, member.data);
    }
    TempDir files;
};

TEST_F(Packed, SameBytesForAnyNumberOfThreads) {
    for (const char* mode : {"", "--best"}) {
        SCOPED_TRACE(mode);
        std::string one = files.path() + "/one.exe", eight = files.path() + "/eight.exe";
        Pack(files.path(), one, std::string("-j 1 ") + mode);
        Pack(files.path(), eight, std::string("-j 8 ") + mode);
        EXPECT_EQ(ReadBytes(one), ReadBytes(eight));
    }
}

TEST_F(Packed, TheInstallerExtractsEveryMember) {
    for (const char* mode : {"-j 8", "-j 8 --best"}) {
        SCOPED_TRACE(mode);
        std::string installer = files.path() + "/setup.exe";
        Pack(files.path(), installer, mode);
        // A fresh prefix for each mode, or files from the first round could pass for the second's.
        TempDir prefix;
        std::string target = DriveC(prefix.path()) + "/app";
        ASSERT_EQ(mkdir(DriveC(prefix.path()).c_str(), 0755), 0);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        RunResult run = RunInChild(installer, prefix.path(),
                                   [] { return VerifyAndExtractAll("C:\\app") ? 0 : 3; });
        EXPECT_EQ(run.exitCode, 0) << run.messages;
        EXPECT_EQ(run.messages, "");
        for (const TestMember& member : Members())
            EXPECT_EQ(ReadBytes(target + "/" + member.name), member.data) << member.name;
    }
}

// A member that can't be read stops the run, with a message naming it, before anything is put
// where the installer would go.
TEST_F(Packed, AnUnreadableMemberLeavesNoOutput) {
    ASSERT_EQ(mkdir((files.path() + "/folder").c_str(), 0755), 0);
    for (const char* member : {"missing.dll", "folder"}) {
        SCOPED_TRACE(member);
        std::string output = files.path() + "/setup.exe";
        std::string command = std::string("'") + TRAWLIX_PACK_PATH + "' create -o '" + output +
                              "' --stub '" + files.path() + "/stub' '" + files.path() +
                              "/trawlix.exe' '" + files.path() + "/" + member + "' 2>'" +
                              files.path() + "/errors'";
        EXPECT_NE(system(command.c_str()), 0);
        std::string errors;
        for (unsigned char c : ReadBytes(files.path() + "/errors"))
            errors += char(c);
        EXPECT_NE(errors.find(files.path() + "/" + member), std::string::npos) << errors;
        EXPECT_FALSE(PathExists(output));
    }
}

} // namespace
