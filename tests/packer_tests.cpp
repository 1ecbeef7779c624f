// trawlix-pack as a vendor runs it: its output, its checks and its exit codes.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "package/extraction/extract.h"
#include "package/format/package_span.h"
#include "tests/support/installer_run.h"
#include "tests/support/package_builder.h"
#include "tests/support/signing.h"
#include "tests/support/temp_dir.h"
#include "tools/member_compressor.h"
#include "tools/package_reader.h"

namespace {

struct Output {
    int exitCode;
    std::string text; // stdout and stderr together
};

Output Pack(const std::string& arguments) {
    // A packer that hangs is stopped and fails with timeout's 124.
    std::string command =
        "timeout 60 " + std::string(TRAWLIX_PACK_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Output output{-1, ""};
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.text.append(buffer, n);
    int status = pclose(pipe);
    output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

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
std::vector<TestMember> Shapes() {
    return {
        {"empty.txt", {}},
        {"one.bin", {7}},
        {"readme.txt", TextBytes("Trawlix - Web Spider\r\n")},
        {"trawlix.exe", Pattern(3 * kBlockSize + 4321, 1, 6)},
        {"noise.dll", Pattern(2 * kBlockSize + 1, 2, 256)},
        {"zeros.dat", Bytes(kBlockSize + 1, 0)},
    };
}

class Packer : public ::testing::Test {
protected:
    TempDir scratch;
    std::string dir = scratch.path();
    std::string stub = dir + "/stub";
    std::string out = dir + "/out";

    void SetUp() override {
        WriteBytes(stub, TextBytes("MZ stub bytes"));
        WriteBytes(dir + "/big.bin", Bytes(300000, 'b'));
        WriteBytes(dir + "/small.txt", TextBytes("small\r\n"));
        WriteBytes(dir + "/empty.txt", {});
        std::filesystem::create_directory(shapes);
        for (const TestMember& member : Shapes())
            WriteBytes(shapes + "/" + member.name, member.data);
    }

    std::string Members() {
        return dir + "/big.bin " + dir + "/small.txt Renamed.TXT=" + dir + "/empty.txt";
    }

    std::string ShapeMembers() {
        std::string members;
        for (const TestMember& member : Shapes())
            members += " " + shapes + "/" + member.name;
        return members;
    }

    std::string shapes = dir + "/shapes";
};

TEST_F(Packer, OutputIsTheSameForAnyThreadCountAndFollowsTheLayout) {
    for (const char* mode : {"", " --best"}) {
        SCOPED_TRACE(mode);
        std::string one = dir + "/one.exe", eight = dir + "/eight.exe";
        ASSERT_EQ(
            Pack("create -j 1 -o " + one + " --stub " + stub + mode + ShapeMembers()).exitCode, 0);
        ASSERT_EQ(
            Pack("create -j 8 -o " + eight + " --stub " + stub + mode + ShapeMembers()).exitCode,
            0);
        EXPECT_EQ(ReadBytes(one), ReadBytes(eight));
    }
    ASSERT_EQ(Pack("create -j 1 -o " + out + " --stub " + stub + " " + Members()).exitCode, 0);
    Bytes one = ReadBytes(out);
    ASSERT_EQ(Pack("create -j 8 -o " + out + " --stub " + stub + " " + Members()).exitCode, 0);
    EXPECT_EQ(ReadBytes(out), one);
    EXPECT_NE(std::filesystem::status(out).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);

    PackageView view;
    std::string error;
    ASSERT_TRUE(ReadPackage(out, &view, &error)) << error;
    EXPECT_TRUE(CheckPackage(view, true).empty());
    ASSERT_EQ(view.members.size(), 3u);
    EXPECT_EQ(EntryName(view.members[0]), "Renamed.TXT");
    EXPECT_EQ(EntryName(view.members[2]), "big.bin");
    EXPECT_EQ(view.members[2].offset, 13u);
    EXPECT_EQ(EntryName(view.stubRecord), "setup.exe");
    for (const PackageEntry& entry : view.members) {
        EXPECT_EQ(view.bytes[entry.offset], 0x78);
        EXPECT_EQ(view.bytes[entry.offset + 1], 0xDA);
    }
}

TEST_F(Packer, TheInstallerExtractsEveryMember) {
    for (const char* mode : {"-j 8", "-j 8 --best"}) {
        SCOPED_TRACE(mode);
        std::string installer = dir + "/setup.exe";
        ASSERT_EQ(Pack("create " + std::string(mode) + " -o " + installer + " --stub " + stub +
                       ShapeMembers())
                      .exitCode,
                  0);
        TempDir prefix;
        std::string target = DriveC(prefix.path()) + "/app";
        ASSERT_EQ(mkdir(DriveC(prefix.path()).c_str(), 0755), 0);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        RunResult run = RunInChild(installer, prefix.path(),
                                   [] { return VerifyAndExtractAll("C:\\app") ? 0 : 3; });
        EXPECT_EQ(run.exitCode, 0) << run.messages;
        EXPECT_EQ(run.messages, "");
        for (const TestMember& member : Shapes())
            EXPECT_EQ(ReadBytes(target + "/" + member.name), member.data) << member.name;
    }
}

TEST_F(Packer, TakesMembersFromAListFileAsFromTheCommandLine) {
    ASSERT_EQ(Pack("create -o " + out + " --stub " + stub + " " + Members()).exitCode, 0);
    Bytes direct = ReadBytes(out);
    WriteBytes(dir + "/list", TextBytes(dir + "/big.bin\n" + dir +
                                        "/small.txt\n\nRenamed.TXT=" + dir + "/empty.txt\n"));
    ASSERT_EQ(
        Pack("create -o " + out + " --stub " + stub + " --files-from " + dir + "/list").exitCode,
        0);
    EXPECT_EQ(ReadBytes(out), direct);
    WriteBytes(dir + "/list", TextBytes(dir + "/big.bin\r\n" + dir +
                                        "/small.txt\r\n\r\nRenamed.TXT=" + dir + "/empty.txt\r\n"));
    ASSERT_EQ(
        Pack("create -o " + out + " --stub " + stub + " --files-from " + dir + "/list").exitCode,
        0);
    EXPECT_EQ(ReadBytes(out), direct);
    EXPECT_EQ(
        Pack("create -o " + out + " --stub " + stub + " --files-from " + dir + "/none").exitCode,
        1);
}

// More members than one gathered write takes, empty ones among them: each still lies at its
// offset, whole, and the bytes don't depend on the threads.
TEST_F(Packer, ThousandsOfSmallMembersEachLandWhereTheirRecordSays) {
    std::string list;
    for (int i = 0; i < 2500; ++i) {
        std::string path = dir + "/m" + std::to_string(i);
        WriteBytes(path, i % 7 == 0 ? Bytes() : TextBytes("member " + std::to_string(i)));
        list += path + "\n";
    }
    WriteBytes(dir + "/list", TextBytes(list));
    std::string create = "create -o " + out + " --stub " + stub + " --files-from " + dir + "/list";
    ASSERT_EQ(Pack(create + " -j 1").exitCode, 0);
    Bytes one = ReadBytes(out);
    ASSERT_EQ(Pack(create + " -j 8").exitCode, 0);
    EXPECT_EQ(ReadBytes(out), one);
    PackageView view;
    std::string error;
    ASSERT_TRUE(ReadPackage(out, &view, &error)) << error;
    EXPECT_TRUE(CheckPackage(view, true).empty());
    EXPECT_EQ(view.members.size(), 2500u);
    EXPECT_EQ(Pack("verify " + out).exitCode, 0);
}

// Every message about a line of a list names the list and the line.
TEST_F(Packer, NamesTheLineOfAListThatIsWrong) {
    struct {
        std::string line;
        const char* says;
    } cases[] = {
        {dir + "/missing.txt", "cannot open"},
        {"nul=" + dir + "/small.txt", "not a bare Windows file name"},
        {"SMALL.TXT=" + dir + "/big.bin", "is given twice"},
        {dir, "not a plain file"},
    };
    for (const auto& c : cases) {
        WriteBytes(dir + "/list",
                   TextBytes(dir + "/big.bin\r\n\r\n" + dir + "/small.txt\r\n" + c.line + "\r\n"));
        Output result =
            Pack("create -o " + out + " --stub " + stub + " --files-from " + dir + "/list");
        EXPECT_EQ(result.exitCode, 1) << c.line;
        EXPECT_NE(result.text.find(dir + "/list line 4: "), std::string::npos) << result.text;
        EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
        EXPECT_EQ(result.text.find('\r'), std::string::npos) << result.text;
    }
}

TEST_F(Packer, AMissingOutputDirectoryIsToldByTheOutputsName) {
    std::string nowhere = dir + "/nowhere/Trawlix-Setup";
    Output result = Pack("create -o " + nowhere + " --stub " + stub + " " + Members());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.text.find("cannot create " + nowhere + ": No such file or directory"),
              std::string::npos)
        << result.text;
    EXPECT_EQ(result.text.find("XXXXXX"), std::string::npos) << result.text;
}

// What is not a plain file, or is too large for an installer, is refused at once with its
// reason: never read without end, waited on, or ended in a crash. Nothing is written.
TEST_F(Packer, RefusesInputsThatAreNotPlainFilesOrCannotBeWhatTheyAreFor) {
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    WriteBytes(dir + "/huge", {});
    ASSERT_EQ(truncate((dir + "/huge").c_str(), off_t(2) << 30), 0);
    WriteBytes(dir + "/script", TextBytes("#!/bin/sh\necho not an installer's stub\n"));
    const std::string create = "create -o " + out + " ";
    struct {
        std::string arguments;
        const char* says;
    } cases[] = {
        {"list " + dir + "/folder", "not a plain file"},
        {"verify /dev/zero", "not a plain file"},
        {"extract " + dir + "/fifo -d " + dir + "/x", "not a plain file"},
        {"verify " + dir + "/huge", "an installer is under 2 GiB"},
        {create + "--stub " + dir + "/fifo " + dir + "/small.txt", "not a plain file"},
        {create + "--stub /dev/null " + dir + "/small.txt", "not a plain file"},
        {create + "--stub " + dir + "/empty.txt " + dir + "/small.txt", "is empty"},
        {create + "--stub " + dir + "/script " + dir + "/small.txt",
         "a Windows executable (beginning \"MZ\") or a POSIX build's ELF file is expected"},
        {create + "--stub " + dir + "/huge " + dir + "/small.txt", "an installer is under 2 GiB"},
        {create + "--stub " + stub + " a.txt=" + dir + "/fifo", "not a plain file"},
        {create + "--stub " + stub + " --files-from " + dir + "/fifo", "not a plain file"},
    };
    for (const auto& c : cases) {
        Output result = Pack(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments << "\n" << result.text;
        EXPECT_NE(result.text.find(c.says), std::string::npos) << c.arguments << "\n"
                                                               << result.text;
        EXPECT_FALSE(PathExists(out)) << c.arguments;
        EXPECT_FALSE(PathExists(dir + "/x")) << c.arguments;
    }
}

TEST_F(Packer, ListVerifyAndExtractAGoodInstaller) {
    ASSERT_EQ(Pack("create -o " + out + " --stub " + stub + " " + Members()).exitCode, 0);
    Output list = Pack("list " + out);
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_LT(list.text.find("Renamed.TXT"), list.text.find("big.bin"));
    EXPECT_NE(list.text.find("3 members; stub of 13 bytes"), std::string::npos);
    EXPECT_EQ(Pack("verify " + out).exitCode, 0);
    Output extract = Pack("extract " + out + " -d " + dir + "/x");
    EXPECT_EQ(extract.exitCode, 0) << extract.text;
    EXPECT_EQ(ReadBytes(dir + "/x/big.bin"), ReadBytes(dir + "/big.bin"));
    EXPECT_EQ(ReadBytes(dir + "/x/Renamed.TXT"), Bytes());
}

TEST_F(Packer, RefusesNamesAndFilesItCannotTakeAndLeavesTheOutputAlone) {
    WriteBytes(out, TextBytes("an earlier installer"));
    struct Case {
        std::string member;
        std::string says;
    } cases[] = {
        {"'..\\up.txt=" + dir + "/small.txt'", "not a bare Windows file name"},
        {"nul.txt=" + dir + "/small.txt", "not a bare Windows file name"},
        {std::string(32, 'n') + "=" + dir + "/small.txt", "longer than 31 characters"},
        {dir + "/small.txt SMALL.txt=" + dir + "/big.bin", "is given twice"},
        {"a=" + dir + "/missing", "cannot open " + dir + "/missing"},
        {dir + "/shapes", "cannot read " + dir + "/shapes: not a plain file"},
    };
    for (const Case& c : cases) {
        Output result = Pack("create -o " + out + " --stub " + stub + " " + c.member);
        EXPECT_EQ(result.exitCode, 1) << c.member;
        EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
        EXPECT_EQ(ReadBytes(out), TextBytes("an earlier installer"));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 6);
    // Nor is an output made where there was none.
    std::filesystem::remove(out);
    EXPECT_EQ(Pack("create -o " + out + " --stub " + stub + " a=" + dir + "/missing").exitCode, 1);
    EXPECT_FALSE(PathExists(out));
}

// From a stub that is a PE image the packer makes an installer that stays whole when signed: it
// writes the stub's CheckSum as zero, the value the check counts it as once signing rewrote it.
TEST_F(Packer, InstallersFromAPeStubStayWholeWhenSigned) {
    if (!SigningUnavailable().empty())
        GTEST_SKIP() << SigningUnavailable();
    Bytes pe = ReadBytes(TRAWLIX_PE_STUB);
    SignatureFields fields = FindSignatureFields(pe.data(), pe.size());
    ASSERT_TRUE(fields.found);
    ASSERT_NE(ReadLE32(&pe[fields.checkSumAt]), 0u);
    WriteBytes(stub, pe);
    ASSERT_EQ(Pack("create -o " + out + " --stub " + stub + " " + Members()).exitCode, 0);
    Bytes packed = ReadBytes(out);
    WriteLE32(&pe[fields.checkSumAt], 0);
    EXPECT_TRUE(std::equal(pe.begin(), pe.end(), packed.begin()));
    EXPECT_EQ(Pack("verify " + out).text.find("signed"), std::string::npos);

    std::string signedPath = dir + "/signed.exe";
    Bytes signedBytes = Sign(packed);
    EXPECT_TRUE(SignatureVerifies(signedBytes));
    WriteBytes(signedPath, signedBytes);
    Output verify = Pack("verify " + signedPath);
    EXPECT_EQ(verify.exitCode, 0) << verify.text;
    uint32_t table =
        uint32_t(signedBytes.size() -
                 FindSignatureFields(signedBytes.data(), signedBytes.size()).certificateOffset);
    EXPECT_NE(verify.text.find("signed: a certificate table of " + std::to_string(table) +
                               " bytes follows the package, which is whole"),
              std::string::npos)
        << verify.text;
    Output list = Pack("list " + signedPath);
    EXPECT_EQ(list.exitCode, 0) << list.text;
    EXPECT_NE(list.text.find("3 members"), std::string::npos) << list.text;
    EXPECT_EQ(Pack("extract " + signedPath + " -d " + dir + "/x").exitCode, 0);
    EXPECT_EQ(ReadBytes(dir + "/x/big.bin"), ReadBytes(dir + "/big.bin"));
    EXPECT_EQ(ReadBytes(dir + "/x/small.txt"), ReadBytes(dir + "/small.txt"));
}

// A signed file whose package no longer checks can't say where its package ends in front of the
// signature: verify names the mismatch and reads no directory from a guessed end.
TEST_F(Packer, ReadsNoDirectoryOfADamagedSignedInstaller) {
    if (!SigningUnavailable().empty())
        GTEST_SKIP() << SigningUnavailable();
    WriteBytes(stub, ReadBytes(TRAWLIX_PE_STUB));
    ASSERT_EQ(Pack("create -o " + out + " --stub " + stub + " " + Members()).exitCode, 0);
    Bytes damaged = Sign(ReadBytes(out));
    damaged[ReadBytes(TRAWLIX_PE_STUB).size() + 10] ^= 0x01;
    std::string damagedPath = dir + "/damaged.exe";
    WriteBytes(damagedPath, damaged);
    Output verify = Pack("verify " + damagedPath);
    EXPECT_EQ(verify.exitCode, 1) << verify.text;
    EXPECT_NE(verify.text.find("CRC-32 mismatch"), std::string::npos) << verify.text;
    EXPECT_NE(verify.text.find("its directory is not read"), std::string::npos) << verify.text;
    EXPECT_EQ(verify.text.find("member \""), std::string::npos) << verify.text;
}

// A signed stub would put its certificate table inside the package, where no signer or loader
// looks for it: the packer refuses it and leaves the output alone.
TEST_F(Packer, RefusesASignedStub) {
    if (!SigningUnavailable().empty())
        GTEST_SKIP() << SigningUnavailable();
    WriteBytes(stub, Sign(ReadBytes(TRAWLIX_PE_STUB)));
    WriteBytes(out, TextBytes("an earlier installer"));
    Output result = Pack("create -o " + out + " --stub " + stub + " " + Members());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.text.find("the stub " + stub + " is signed"), std::string::npos)
        << result.text;
    EXPECT_EQ(ReadBytes(out), TextBytes("an earlier installer"));
}

TEST_F(Packer, UsageErrorsExitTwo) {
    for (const char* arguments : {"", "frobnicate", "create -o x", "create --stub", "list",
                                  "extract a b c", "create -j 0 -o x --stub y"})
        EXPECT_EQ(Pack(arguments).exitCode, 2) << arguments;
    EXPECT_EQ(Pack("--help").exitCode, 0);
    EXPECT_NE(Pack("--version").text.find("trawlix-pack"), std::string::npos);
}

TEST_F(Packer, VerifyNamesEachProblem) {
    TestPackage package =
        BuildPackage(TextBytes("MZ"), {{"a.txt", TextBytes("aaaa")}, {"b.txt", TextBytes("bbbb")}});
    PackageEntry b = package.Record(2);
    b.uncompressedLength = 5;
    package.SetRecord(2, b);
    PackageEntry a = package.Record(1);
    strcpy(a.name, "B.TXT");
    package.SetRecord(1, a);
    package.FixCrc();
    WriteBytes(out, package.bytes);
    Output verify = Pack("verify " + out);
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.text.find("member \"b.txt\": inflates to 4 bytes, not 5"), std::string::npos)
        << verify.text;
    EXPECT_NE(verify.text.find("member \"b.txt\": a second member of the same name"),
              std::string::npos)
        << verify.text;

    package.bytes[0] ^= 1;
    WriteBytes(out, package.bytes);
    verify = Pack("verify " + out);
    EXPECT_NE(verify.text.find("CRC-32 mismatch"), std::string::npos);
    EXPECT_EQ(Pack("list " + out).exitCode, 1);
    EXPECT_EQ(Pack("verify " + dir + "/missing").exitCode, 1);
}

TEST_F(Packer, ExtractNeverWritesOutsideItsDirectory) {
    TestPackage package = BuildPackage(TextBytes("MZ"), {{"../escape.txt", TextBytes("out")},
                                                         {"..\\up.txt", TextBytes("up")},
                                                         {"fine.txt", TextBytes("in")}});
    WriteBytes(out, package.bytes);
    std::filesystem::create_directory(dir + "/x");
    std::filesystem::create_symlink(dir + "/target", dir + "/x/fine.txt");
    Output extract = Pack("extract " + out + " -d " + dir + "/x");
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_NE(extract.text.find("not a bare file name; skipped"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir + "/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/target"));
}

} // namespace
