// trawlix-pack as a vendor runs it: its output, its checks and its exit codes.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "common/product_files.h"
#include "package/extraction/extract.h"
#include "package/extraction/install_record.h"
#include "package/format/package_span.h"
#include "tests/support/installer_run.h"
#include "tests/support/package_builder.h"
#include "tests/support/signing.h"
#include "tests/support/test_machine.h"
#include "tests/support/temp_dir.h"
#include "tools/code_page.h"
#include "tools/member_compressor.h"
#include "tools/package_reader.h"

namespace {

struct Output {
    int exitCode;
    std::string text; // stdout and stderr together
};

// Runs trawlix-pack through popen's shell with its error output joined to its standard output.
// arguments goes into the command unquoted, so the shell splits it at spaces: a path with a space
// in it needs quotes from the caller, as the vendor test gives them.
Output Pack(const std::string& arguments) {
    // A packer that hangs is stopped and fails with timeout's 124.
    std::string command =
        "timeout 60 " + std::string(TRAWLIX_PACK_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Output output{-1, ""};
    char buffer[4096];
    size_t n;
    // Reads to the end before pclose, since a packer still writing to a closed pipe would be
    // killed by SIGPIPE and its exit code lost. append takes the count from fread, so a zero byte
    // in the output does not cut the text short.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.text.append(buffer, n);
    int status = pclose(pipe);
    output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// A repeatable sequence: equal arguments give equal bytes, so Shapes can be called again to know
// what an extracted file must hold. The cast keeps the low eight bits: with spread 256 and seed 2
// the first top byte is 60 and gives 97 + 60 = 157, while a top byte of 200 would give 297 - 256 =
// 41.
Bytes Pattern(size_t size, uint32_t seed, unsigned spread) {
    Bytes bytes(size);
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = (unsigned char)('a' + (seed >> 24) % spread);
    }
    return bytes;
}

// Members of every shape the packer treats differently: empty, one byte, below a block, several
// blocks (compressible and not), and one with points where the installer splits it.
std::vector<TestMember> Shapes() {
    return {
        {"empty.txt", {}},
        {"one.bin", {7}},
        {"readme.txt", TextBytes("Trawlix - Web Spider\r\n")},
        {"trawlix.exe", Pattern(3 * kBlockSize + 4321, 1, 6)},
        {"noise.dll", Pattern(2 * kBlockSize + 1, 2, 256)},
        {"zeros.dat", Bytes(kBlockSize + 1, 0)},
        {"points.dat", Pattern(2 * kBlocksPerPoint * kBlockSize + 4321, 3, 6)},
    };
}

// A scratch folder with a small stub, three plain members and the shapes. The strings are built
// from dir, and dir from scratch, so scratch must stay declared first and dir before the rest:
// members are initialized in declaration order.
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

    // Arguments for three members, big.bin first. NAME=PATH packs a file under another name, here
    // an empty file as Renamed.TXT. The text has no leading space, unlike that of ShapeMembers, so
    // callers put one before it.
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
        // The payload lacks some of the files the installer's links name, so without
        // --allow-missing-targets the packer would exit with 1 and there would be nothing to
        // compare.
        ASSERT_EQ(Pack("create --allow-missing-targets -j 1 -o " + one + " --stub " + stub + mode +
                       ShapeMembers())
                      .exitCode,
                  0);
        ASSERT_EQ(Pack("create --allow-missing-targets -j 8 -o " + eight + " --stub " + stub +
                       mode + ShapeMembers())
                      .exitCode,
                  0);
        EXPECT_EQ(ReadBytes(one), ReadBytes(eight));
    }
    ASSERT_EQ(
        Pack("create --allow-missing-targets -j 1 -o " + out + " --stub " + stub + " " + Members())
            .exitCode,
        0);
    Bytes one = ReadBytes(out);
    // The second run writes over the first one's output, so equal bytes also show that replacing
    // an existing file leaves nothing of it behind.
    ASSERT_EQ(
        Pack("create --allow-missing-targets -j 8 -o " + out + " --stub " + stub + " " + Members())
            .exitCode,
        0);
    EXPECT_EQ(ReadBytes(out), one);
    EXPECT_NE(std::filesystem::status(out).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);

    PackageView view;
    std::string error;
    ASSERT_TRUE(ReadPackage(out, &view, &error)) << error;
    EXPECT_TRUE(CheckPackage(view, true).empty());
    // The directory runs against the command line: the last member given, Renamed.TXT, is entry 0
    // and big.bin, given first, is entry 2. The data of big.bin still comes first, right behind
    // the stub: "MZ stub bytes" is 13 bytes long, hence offset 13. The stub's own record is held
    // apart from the members and not counted among the three.
    ASSERT_EQ(view.members.size(), 3u);
    EXPECT_EQ(EntryName(view.members[0]), "Renamed.TXT");
    EXPECT_EQ(EntryName(view.members[2]), "big.bin");
    EXPECT_EQ(view.members[2].offset, 13u);
    EXPECT_EQ(EntryName(view.stubRecord), "setup.exe");
    for (const PackageEntry& entry : view.members) {
        // Each stream starts with a zlib header, the empty member's too. 0x78 means deflate with a
        // 32 KiB window and 0xDA marks the strongest compression level; read as one number, 0x78DA
        // is 30938 = 31 * 998, a multiple of 31 as zlib asks of a header.
        EXPECT_EQ(view.bytes[entry.offset], 0x78);
        EXPECT_EQ(view.bytes[entry.offset + 1], 0xDA);
    }
}

TEST_F(Packer, TheInstallerExtractsEveryMember) {
    for (const char* mode : {"-j 8", "-j 8 --best"}) {
        SCOPED_TRACE(mode);
        std::string installer = dir + "/setup.exe";
        ASSERT_EQ(Pack("create --allow-missing-targets " + std::string(mode) + " -o " + installer +
                       " --stub " + stub + ShapeMembers())
                      .exitCode,
                  0);
        // A new prefix per mode, so the second round can't pass on files the first one extracted.
        TempDir prefix;
        std::string target = DriveC(prefix.path()) + "/app";
        ASSERT_EQ(mkdir(DriveC(prefix.path()).c_str(), 0755), 0);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        // The child takes the packed file as its own executable file and prefix as its machine.
        // The lambda turns a false result into exit code 3, and a run that succeeds must give no
        // message.
        RunResult run = RunInChild(installer, prefix.path(),
                                   [] { return VerifyAndExtractAll("C:\\app") ? 0 : 3; });
        EXPECT_EQ(run.exitCode, 0) << run.messages;
        EXPECT_EQ(run.messages, "");
        for (const TestMember& member : Shapes())
            EXPECT_EQ(ReadBytes(target + "/" + member.name), member.data) << member.name;
    }
}

TEST_F(Packer, TakesMembersFromAListFileAsFromTheCommandLine) {
    ASSERT_EQ(Pack("create --allow-missing-targets -o " + out + " --stub " + stub + " " + Members())
                  .exitCode,
              0);
    Bytes direct = ReadBytes(out);
    // The same three members in the same order, with a blank line between them that must not count
    // as a member. NAME=PATH means the same in a list as on the command line.
    WriteBytes(dir + "/list", TextBytes(dir + "/big.bin\n" + dir +
                                        "/small.txt\n\nRenamed.TXT=" + dir + "/empty.txt\n"));
    ASSERT_EQ(Pack("create --allow-missing-targets -o " + out + " --stub " + stub +
                   " --files-from " + dir + "/list")
                  .exitCode,
              0);
    EXPECT_EQ(ReadBytes(out), direct);
    // The same list with Windows line ends. A carriage return kept at the end of a line would
    // become part of the path, and the file would not open.
    WriteBytes(dir + "/list", TextBytes(dir + "/big.bin\r\n" + dir +
                                        "/small.txt\r\n\r\nRenamed.TXT=" + dir + "/empty.txt\r\n"));
    ASSERT_EQ(Pack("create --allow-missing-targets -o " + out + " --stub " + stub +
                   " --files-from " + dir + "/list")
                  .exitCode,
              0);
    EXPECT_EQ(ReadBytes(out), direct);
    EXPECT_EQ(Pack("create --allow-missing-targets -o " + out + " --stub " + stub +
                   " --files-from " + dir + "/none")
                  .exitCode,
              1);
}

// More members than one gathered write takes, empty ones among them: each still lies at its
// offset, whole, and the bytes don't depend on the threads.
TEST_F(Packer, ThousandsOfSmallMembersEachLandWhereTheirRecordSays) {
    std::string list;
    // Numbers divisible by 7 give empty members: 0, 7 and so on to 2499, which is 358 of the 2500.
    // The paths go into a list file, which keeps the shell's command short.
    for (int i = 0; i < 2500; ++i) {
        std::string path = dir + "/m" + std::to_string(i);
        WriteBytes(path, i % 7 == 0 ? Bytes() : TextBytes("member " + std::to_string(i)));
        list += path + "\n";
    }
    WriteBytes(dir + "/list", TextBytes(list));
    std::string create = "create --allow-missing-targets -o " + out + " --stub " + stub +
                         " --files-from " + dir + "/list";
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
        Output result = Pack("create --allow-missing-targets -o " + out + " --stub " + stub +
                             " --files-from " + dir + "/list");
        EXPECT_EQ(result.exitCode, 1) << c.line;
        EXPECT_NE(result.text.find(dir + "/list line 4: "), std::string::npos) << result.text;
        EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
        EXPECT_EQ(result.text.find('\r'), std::string::npos) << result.text;
    }
}

TEST_F(Packer, AMissingOutputDirectoryIsToldByTheOutputsName) {
    std::string nowhere = dir + "/nowhere/Trawlix-Setup";
    Output result =
        Pack("create --allow-missing-targets -o " + nowhere + " --stub " + stub + " " + Members());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.text.find("cannot create " + nowhere + ": No such file or directory"),
              std::string::npos)
        << result.text;
    // XXXXXX is the part of a mkstemp template that gets replaced; seeing it would mean the
    // message named a temporary file and not the output the user asked for.
    EXPECT_EQ(result.text.find("XXXXXX"), std::string::npos) << result.text;
}

TEST_F(Packer, ListVerifyAndExtractAGoodInstaller) {
    ASSERT_EQ(Pack("create --allow-missing-targets -o " + out + " --stub " + stub + " " + Members())
                  .exitCode,
              0);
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

// From a stub that is a PE image the packer makes an installer that stays whole when signed: it
// writes the stub's CheckSum as zero, the value the check counts it as once signing rewrote it.
TEST_F(Packer, InstallersFromAPeStubStayWholeWhenSigned) {
    if (!SigningUnavailable().empty())
        GTEST_SKIP() << SigningUnavailable();
    Bytes pe = ReadBytes(TRAWLIX_PE_STUB);
    SignatureFields fields = FindSignatureFields(pe.data(), pe.size());
    ASSERT_TRUE(fields.found);
    // The stub must come with a CheckSum other than zero, or finding a zero in the package would
    // show nothing.
    ASSERT_NE(ReadLE32(&pe[fields.checkSumAt]), 0u);
    WriteBytes(stub, pe);
    ASSERT_EQ(Pack("create --allow-missing-targets -o " + out + " --stub " + stub + " " + Members())
                  .exitCode,
              0);
    Bytes packed = ReadBytes(out);
    // The stub file is already written with its own CheckSum; this changes the copy in memory,
    // which becomes the expected start of the package. The stub's other bytes must be carried over
    // as they were.
    WriteLE32(&pe[fields.checkSumAt], 0);
    EXPECT_TRUE(std::equal(pe.begin(), pe.end(), packed.begin()));
    EXPECT_EQ(Pack("verify " + out).text.find("signed"), std::string::npos);

    std::string signedPath = dir + "/signed.exe";
    Bytes signedBytes = Sign(packed);
    EXPECT_TRUE(SignatureVerifies(signedBytes));
    WriteBytes(signedPath, signedBytes);
    Output verify = Pack("verify " + signedPath);
    EXPECT_EQ(verify.exitCode, 0) << verify.text;
    // The certificate table runs from certificateOffset to the end of the file, so its size is the
    // difference: with a file of 9000 bytes and an offset of 7000, verify would have to report
    // 2000.
    uint32_t table =
        uint32_t(signedBytes.size() -
                 FindSignatureFields(signedBytes.data(), signedBytes.size()).certificateOffset);
    EXPECT_NE(verify.text.find("signed: a certificate table of " + std::to_string(table) +
                               " bytes follows the package, which is whole"),
              std::string::npos)
        << verify.text;
    // With the table behind the package, the end of the file is no longer the end of the package;
    // list and extract must find that end as verify does.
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
    ASSERT_EQ(Pack("create --allow-missing-targets -o " + out + " --stub " + stub + " " + Members())
                  .exitCode,
              0);
    Bytes damaged = Sign(ReadBytes(out));
    // The first member's data starts where the stub ends, so this is a byte inside big.bin's
    // stream. Changing it after signing breaks the CRC-32 while the certificate table stays in
    // place.
    damaged[ReadBytes(TRAWLIX_PE_STUB).size() + 10] ^= 0x01;
    std::string damagedPath = dir + "/damaged.exe";
    WriteBytes(damagedPath, damaged);
    Output verify = Pack("verify " + damagedPath);
    EXPECT_EQ(verify.exitCode, 1) << verify.text;
    // The CRC values are not known here, so they are taken from the output itself: 7 is the length
    // of "stored ", and what follows that word is pasted behind the expected beginning. In effect
    // the comparison covers everything up to and including that word.
    EXPECT_EQ(verify.text, "trawlix-pack: " + damagedPath +
                               ": not an installer, or a damaged one: CRC-32 mismatch: stored " +
                               verify.text.substr(verify.text.find("stored ") + 7));
    // One line in all: a complaint about the directory as well would be a second.
    EXPECT_EQ(std::count(verify.text.begin(), verify.text.end(), '\n'), 1) << verify.text;
}

// A signed stub would put its certificate table inside the package, where no signer or loader
// looks for it: the packer refuses it and leaves the output alone.
TEST_F(Packer, RefusesASignedStub) {
    if (!SigningUnavailable().empty())
        GTEST_SKIP() << SigningUnavailable();
    WriteBytes(stub, Sign(ReadBytes(TRAWLIX_PE_STUB)));
    WriteBytes(out, TextBytes("an earlier installer"));
    Output result =
        Pack("create --allow-missing-targets -o " + out + " --stub " + stub + " " + Members());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.text.find("the stub " + stub + " is signed"), std::string::npos)
        << result.text;
    EXPECT_EQ(ReadBytes(out), TextBytes("an earlier installer"));
}

// Every form of the command line and every refusal, run by sh in a scratch folder that holds a
// stub, the product's files (so that nothing the installer links to is missing), odd names and
// an earlier output. A refusal leaves the folder as it was and says so in one line that starts
// with the program's name, a usage error with a pointer to the command's --help; a form that
// works is checked by the command in `then`.
class PackerCommandLine : public ::testing::Test {
protected:
    TempDir scratch;
    std::string dir = scratch.path();
    std::string payload;

    void SetUp() override {
        WriteBytes(dir + "/stub", TextBytes("MZ stub bytes"));
        for (const ProductFile& file : kProductFiles) {
            WriteBytes(dir + "/" + file.name,
                       TextBytes(std::string(file.name) + " of the release\r\n"));
            payload += std::string(" ") + file.name;
        }
        WriteBytes(dir + "/out", TextBytes("an earlier installer"));
        WriteBytes(dir + "/notes.txt", TextBytes("notes that are not an installer\n"));
        WriteBytes(dir + "/Prüfung.txt", TextBytes("Prüfung\r\n"));
        WriteBytes(dir + "/Я.txt", TextBytes("Я\r\n"));
        WriteBytes(dir + "/-dash.txt", TextBytes("dash\r\n"));
        WriteBytes(dir + "/script", TextBytes("#!/bin/sh\necho not an installer's stub\n"));
        WriteBytes(dir + "/empty", {});
        WriteBytes(dir + "/huge", {});
        // A sparse file of 2 * 2^30 = 2147483648 bytes, the first size that is not under 2 GiB;
        // truncate sets the length with no data to write. off_t keeps the shift from overflowing a
        // 32-bit int.
        ASSERT_EQ(truncate((dir + "/huge").c_str(), off_t(2) << 30), 0);
        for (const char* name : {"zeros1", "zeros2"}) {
            WriteBytes(dir + "/" + name, {});
            ASSERT_EQ(truncate((dir + "/" + name).c_str(), off_t(8) << 20), 0);
        }
        ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
        // Opening a fifo to read waits for a writer, and there is none here, so a packer that did
        // not refuse it would hang until timeout ends it.
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
        // A second name for the same file: comparing paths would not show that stub-link is the
        // stub, comparing device and inode does.
        ASSERT_EQ(link((dir + "/stub").c_str(), (dir + "/stub-link").c_str()), 0);
        // The list starts with a UTF-8 byte order mark and has CRLF line ends, as Windows editors
        // can write them. A mark that was not skipped would become part of the first file name.
        std::string list = "\xEF\xBB\xBF";
        for (const ProductFile& file : kProductFiles)
            list += std::string(file.name) + "\r\n";
        WriteBytes(dir + "/list", TextBytes(list));
        std::vector<TestMember> members;
        for (const ProductFile& file : kProductFiles)
            members.push_back({file.name, TextBytes("x")});
        WriteBytes(dir + "/installer", BuildPackage(TextBytes("MZ stub bytes"), members).bytes);
        // The commands say $PACK without quotes, so the shell splits it into timeout, its 60
        // seconds and the packer's path. The two literals join at compile time, which needs
        // TRAWLIX_PACK_PATH to be a string literal. The shells that popen starts inherit the
        // variable.
        ASSERT_EQ(setenv("PACK", "timeout 60 " TRAWLIX_PACK_PATH, 1), 0);
    }

    // Runs a whole shell command in dir, so commands can use bare file names. The braces make 2>&1
    // cover all of it, pipes and && chains included, and the result is the exit status of the last
    // command run. The semicolon before the closing brace is shell syntax, so command must not end
    // in one itself.
    Output Run(const std::string& command) {
        std::string line = "cd '" + dir + "' && { " + command + "; } 2>&1";
        FILE* pipe = popen(line.c_str(), "r");
        Output output{-1, ""};
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.text.append(buffer, n);
        int status = pclose(pipe);
        output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return output;
    }

    // Paths of everything below dir, contents left out. Compared before and after a refusal it
    // shows a file created or removed, such as a leftover temporary file; changed content has to
    // be checked apart, as is done for out.
    std::string Listing() {
        std::string names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            names += entry.path().string() + "\n";
        return names;
    }
};

TEST_F(PackerCommandLine, FormsAndRefusals) {
    const std::string create = "$PACK create -o out -s stub";
    const std::string all = create + payload;
    // Each ü takes two bytes in UTF-8 and one in code page 1252. substr(0, 27 * 2) is therefore 27
    // letters, which with .txt make 31 bytes, the longest name that fits; all 28 make 32 and are
    // refused. The limit counts code page bytes, not the 58 that the accepted name has in UTF-8.
    const std::string u28 = [] {
        std::string name;
        for (int i = 0; i < 28; ++i)
            name += "ü";
        return name;
    }();
    // One row per command line. exitCode is 0 for success, 1 for a refusal and 2 for a usage
    // error, and it picks which further checks the loop makes. An empty says is found in any
    // output, so such rows rest on exitCode and then.
    struct Case {
        std::string command;
        int exitCode;
        std::string says;          // in the output
        // These default to empty, so a row for a refusal can stop after says. Listing a name under
        // another code page shows what is stored: Я packed with 1251 is the byte 0xDF, which reads
        // as ß under 1252.
        std::string then = "";     // for a form that works: a command that must then succeed...
        std::string thenSays = ""; // ...and say this
    } cases[] = {
        // Forms that work.
        {all, 0, "", "$PACK verify out", "out: OK, 9 members"},
        {"$PACK create --output=out --stub=stub --jobs=4 --best" + payload, 0, "",
         "$PACK verify out", "OK, 9 members"},
        {"$PACK create -9j0 -oout -sstub" + payload, 0, "", "$PACK verify out", "OK, 9 members"},
        {"$PACK create" + payload + " -s stub -o out", 0, "", "$PACK verify out", "OK"},
        {all + " -- -dash.txt", 0, "", "$PACK list out", "-dash.txt"},
        {"$PACK create -o - -s stub" + payload + " >piped", 0, "", "$PACK verify piped",
         "piped: OK, 9 members"},
        {"printf '%s\\n'" + payload + " | $PACK create -o out -s stub -T -", 0, "",
         "$PACK verify out", "OK, 9 members"},
        {create + " --files-from list", 0, "", "$PACK extract out trawlix.exe -d bom && ls bom",
         "trawlix.exe"},
        {all + " TRAWLIX.EXE=notes.txt", 1, "\"TRAWLIX.EXE\" (notes.txt) is given twice"},
        {all + " Prüfung.txt PRÜFUNG.TXT=notes.txt", 1, "is given twice"},
        {all + " " + u28.substr(0, 27 * 2) + ".txt=notes.txt", 0, "", "$PACK list out",
         u28.substr(0, 27 * 2) + ".txt"},
        {all + " " + u28 + ".txt=notes.txt", 1, "longer than 31 bytes in code page 1252 (32)"},
        {all + " Я.txt", 1,
         "member name \"Я.txt\" (Я.txt): has \"Я\", which code page 1252 "
         "can't hold"},
        {all + " \"$(printf 'a\\377.txt')=notes.txt\"", 1, "is not UTF-8 text"},
        {all + " Prüfung.txt", 0, "",
         "$PACK list out && $PACK extract -d x/y/z out Prüfung.txt && ls x/y/z", "Prüfung.txt"},
        {all + " --code-page=1251 Я.txt", 0, "",
         "$PACK list --code-page=1251 out && $PACK list out", "Я.txt"},
        {all + " --code-page=1251 Я.txt", 0, "", "$PACK list out", "ß.txt"},
        {all, 0, "", "$PACK list out out", "out:\nname"},
        {all, 0, "", "$PACK extract out readme.txt license.txt -d x && ls x",
         "license.txt\nreadme.txt\n"},
        {"$PACK --help", 0, "Usage: trawlix-pack COMMAND"},
        {"$PACK create --help", 0, "--files-from=LIST"},
        {"$PACK list -h", 0, "Usage: trawlix-pack list"},
        {"$PACK verify --help", 0, "Usage: trawlix-pack verify"},
        {"$PACK extract --help", 0, "--directory=DIR"},
        {"$PACK --version", 0, "trawlix-pack 1."},

        // What the output must not replace, whatever its spelling.
        {"$PACK create -o stub -s stub" + payload, 1, "the output stub is the stub stub"},
        {"$PACK create -o sub/../stub -s stub" + payload, 1, "is the stub stub"},
        {"$PACK create -o stub-link -s stub" + payload, 1, "is the stub stub"},
        {"$PACK create -o readme.txt -s stub" + payload, 1,
         "the output readme.txt is the member readme.txt"},
        {"$PACK create -o ./list -s stub -T list", 1, "is the member list list"},
        {"$PACK create -o - -s stub" + payload + " >>readme.txt", 1,
         "standard output is the member readme.txt"},
        // What the installer can't be made from.
        {"$PACK create -o out -s installer" + payload, 1,
         "the stub installer is an installer already"},
        {"$PACK create -o out -s stub readme.txt license.txt", 1,
         "the payload lacks Trawlix.exe, register.txt, form.txt, uninstall.exe, which the "
         "installer's links or uninstall entry name; --allow-missing-targets packs it"},
        {"$PACK create --allow-missing-targets -o out -s stub readme.txt", 0, "",
         "$PACK verify out", "OK, 1 members"},
        {create + " --files-from folder", 1, "cannot read folder: Is a directory"},
        {create + " --files-from none", 1, "cannot open none"},
        {"$PACK create -o out -s fifo" + payload, 1, "not a plain file"},
        {"$PACK create -o out -s /dev/null" + payload, 1, "not a plain file"},
        {"$PACK create -o out -s empty" + payload, 1, "the stub empty is empty"},
        {"$PACK create -o out -s script" + payload, 1,
         "a Windows executable (beginning \"MZ\") or a POSIX build's ELF file is expected"},
        {"$PACK create -o out -s huge" + payload, 1, "an installer is under 2 GiB"},
        {all + " a.txt=fifo", 1, "cannot read fifo: not a plain file"},
        {all + " a.txt=missing", 1, "cannot open missing: No such file or directory"},
        // A member that reads shorter than it was listed (sysfs tells 4096 bytes), between members
        // of many blocks: the threads waiting for room end with the run.
        {all + " -j 2 zeros1 online=/sys/devices/system/cpu/online zeros2", 1,
         "cannot read /sys/devices/system/cpu/online: it became shorter while it was being read"},
        {all + " folder", 1, "cannot read folder: not a plain file"},
        {all + " '..\\up.txt=notes.txt'", 1, "not a bare Windows file name"},
        {all + " nul.txt=notes.txt", 1, "not a bare Windows file name"},
        {"$PACK create -o nowhere/out -s stub" + payload, 1,
         "cannot create nowhere/out: No such file or directory"},
        // What can't be read as an installer.
        {"$PACK verify notes.txt", 1,
         "trawlix-pack: notes.txt: not an installer, or a damaged one: CRC-32 mismatch"},
        {"$PACK list folder", 1, "not a plain file"},
        {"$PACK verify /dev/zero", 1, "not a plain file"},
        {"$PACK extract fifo -d x", 1, "not a plain file"},
        {"$PACK verify huge", 1, "an installer is under 2 GiB"},
        {"$PACK extract installer nothing.txt -d x", 1,
         "installer: no member is named nothing.txt"},
        {"$PACK extract installer -d notes.txt/x", 1,
         "cannot create notes.txt: it is there, but not a directory"},

        // Usage errors.
        {"$PACK", 2, "trawlix-pack: no command given; see 'trawlix-pack --help'"},
        {"$PACK frobnicate", 2, "unknown command frobnicate"},
        {"$PACK create -o", 2, "create: option -o needs a value; see 'trawlix-pack create --help'"},
        {"$PACK create --stub", 2, "option --stub needs a value"},
        {"$PACK create --frob", 2, "unknown option, or one that takes no value: --frob"},
        {"$PACK create --best=yes", 2, "unknown option, or one that takes no value: --best=yes"},
        {"$PACK create -o out" + payload, 2, "-o OUT and -s STUB are needed"},
        {create, 2, "no file to pack"},
        {create + " -j -1" + payload, 2, "-j needs a number of threads from 0"},
        {create + " -j 1025" + payload, 2, "-j needs a number"},
        {create + " -jx" + payload, 2, "-j needs a number"},
        {create + " --code-page=99999" + payload, 2, "--code-page needs a Windows code page"},
        {create + " -T - -T -" + payload, 2, "standard input can be read as one list only"},
        {"$PACK list", 2, "list: no installer given"},
        {"$PACK verify --code-page=x installer", 2, "verify: --code-page needs"},
        {"$PACK list --frob installer", 2, "list: unknown option"},
        {"$PACK extract -d", 2, "extract: option -d needs a value"},
        {"$PACK extract", 2, "extract: no installer given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Put back for each row, since a form that works replaces it; the refusal checks need the
        // earlier bytes there.
        WriteBytes(dir + "/out", TextBytes("an earlier installer"));
        // An earlier row's x would mix its files into what this row's ls prints. It goes before
        // Listing is taken, so that its removal doesn't count as a change.
        std::filesystem::remove_all(dir + "/x");
        std::string before = Listing();
        Output result = Run(c.command);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.text;
        EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
        if (c.exitCode != 0) {
            // rfind with start 0 can match at position 0 and nowhere else, so this asks whether
            // the text begins with the program's name.
            EXPECT_EQ(result.text.rfind("trawlix-pack: ", 0), 0u) << result.text;
            EXPECT_EQ(std::count(result.text.begin(), result.text.end(), '\n'), 1) << result.text;
            EXPECT_EQ(ReadBytes(dir + "/out"), TextBytes("an earlier installer"));
            EXPECT_EQ(Listing(), before);
        }
        if (c.exitCode == 2) {
            EXPECT_NE(result.text.find("--help'\n"), std::string::npos) << result.text;
        }
        if (!c.then.empty()) {
            Output then = Run(c.then);
            EXPECT_EQ(then.exitCode, 0) << c.then << "\n" << then.text;
            EXPECT_NE(then.text.find(c.thenSays), std::string::npos) << c.then << "\n" << then.text;
        }
    }
}

// create streams a member through the compressor: its peak memory does not grow with the member.
TEST_F(PackerCommandLine, CreateHoldsABoundedAmountWhateverTheMemberSize) {
    WriteBytes(dir + "/big", {});
    // 768 MiB of zeros as a sparse file, six times the limit tested below: a packer that held the
    // member whole in memory could not stay under it.
    ASSERT_EQ(truncate((dir + "/big").c_str(), off_t(768) << 20), 0);
    std::string out = dir + "/big.exe", stub = dir + "/stub", big = dir + "/big";
    // Started directly, with no shell and no timeout in between, so that the usage wait4 reports
    // is the packer's own.
    const char* argv[] = {TRAWLIX_PACK_PATH,
                          "create",
                          "--allow-missing-targets",
                          "-j4",
                          "-o",
                          out.c_str(),
                          "-s",
                          stub.c_str(),
                          big.c_str(),
                          nullptr};
    // A sanitized build's own quarantine of freed memory would count as the packer's.
    std::vector<char*> environment = {const_cast<char*>("ASAN_OPTIONS=quarantine_size_mb=16")};
    // An ASAN_OPTIONS from outside is dropped, as two entries of one name would leave it open
    // which one counts. 13 is the length of "ASAN_OPTIONS=" with its equals sign, so a longer name
    // that merely starts alike is kept.
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (strncmp(*variable, "ASAN_OPTIONS=", 13) != 0)
            environment.push_back(*variable);
    environment.push_back(nullptr);
    pid_t child;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv),
                          environment.data()),
              0);
    int status;
    struct rusage usage;
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    // A packer that failed early would use little memory too, so the limit below means something
    // only together with a successful exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Linux counts ru_maxrss in units of 1024 bytes: 128 * 1024 of them are 128 MiB.
    EXPECT_LT(usage.ru_maxrss, 128 * 1024) << "kB at the peak";
}

// An interrupted create removes its temporary file, whichever signal ends it.
TEST_F(PackerCommandLine, AnInterruptedCreateLeavesNothingBehind) {
    WriteBytes(dir + "/big", {});
    ASSERT_EQ(truncate((dir + "/big").c_str(), off_t(1) << 30), 0);
    for (const char* signal : {"INT", "TERM"}) {
        SCOPED_TRACE(signal);
        std::string before = Listing();
        // The packer in the background; once its temporary file is there, the signal.
        Output result = Run(std::string(TRAWLIX_PACK_PATH) +
                            " create --allow-missing-targets -9 -j1 -o out -s stub big & "
                            "for i in $(seq 200); do ls .replace-* >/dev/null 2>&1 && break; "
                            "sleep 0.05; done; kill -" +
                            signal + " $!; wait $!; echo status $?");
        // A shell reports a process ended by a signal as 128 plus its number: SIGINT is 2 and
        // gives 130, SIGTERM is 15 and gives 143. The std::string makes == compare the text, not
        // the addresses.
        EXPECT_NE(result.text.find(std::string("status ") +
                                   (std::string(signal) == "INT" ? "130" : "143")),
                  std::string::npos)
            << result.text;
        EXPECT_EQ(Listing(), before);
        EXPECT_EQ(ReadBytes(dir + "/out"), TextBytes("an earlier installer"));
    }
}

// A vendor's next release, as far as installing it: files that differ from the sample (a newer
// readme, a bigger help file, one more file, a name outside ASCII, the real uninstaller with no
// padding), packed behind the Windows stub in the code page of the machines it is for, signed,
// and installed by this build on such a machine: every file lands whole, under its name.
TEST(VendorRelease, PackedSignedAndInstalledOnMachinesOfTwoCodePages) {
    if (!SigningUnavailable().empty())
        GTEST_SKIP() << SigningUnavailable();
    TempDir release;
    std::map<std::string, Bytes> files;
    for (const ProductFile& file : kProductFiles)
        files[file.name] = ReadBytes(std::string(TRAWLIX_SAMPLE_DIR) + "/" + file.name);
    files["readme.txt"] = TextBytes("Trawlix 1.1\r\nWhat is new: everything.\r\n");
    Bytes help = files["trawlix.hlp"];
    help.insert(help.end(), help.begin(), help.end());
    files["trawlix.hlp"] = help;
    files["uninstall.exe"] = ReadBytes(TRAWLIX_WINDOWS_UNINSTALLER);
    files["changes.txt"] = TextBytes("1.1: faster crawling\r\n");
    // Each pair is a code page and a name that needs it: 1251 has no ü and 1252 no Cyrillic
    // letters, so a mix-up of the pages would show in the file's name.
    for (const auto& c :
         {std::pair<const char*, const char*>{"1252", "Prüfung.txt"}, {"1251", "Проверка.txt"}}) {
        SCOPED_TRACE(c.first);
        // A copy for each round, so the name from the first code page is not packed in the second,
        // where it could not be encoded. The first round's file stays in the folder, but create is
        // given names, not the folder.
        std::map<std::string, Bytes> release_files = files;
        release_files[c.second] = TextBytes(std::string(c.second) + "\r\n");
        std::string arguments;
        for (const auto& [name, bytes] : release_files) {
            WriteBytes(release.path() + "/" + name, bytes);
            arguments += " '" + release.path() + "/" + name + "'";
        }
        std::string installer = release.path() + "/Trawlix-Setup.exe";
        Output pack = Pack(std::string("create --code-page=") + c.first + " -o " + installer +
                           " -s " + TRAWLIX_WINDOWS_STUB + arguments);
        ASSERT_EQ(pack.exitCode, 0) << pack.text;
        WriteBytes(installer, Sign(ReadBytes(installer)));
        TestMachine machine;
        // Must match --code-page and come before the run: the package holds names as bytes of that
        // page, and the machine's page decides which letters they become.
        machine.SetAnsiCodePage(c.first);
        std::string target = DriveC(machine.prefix()) + "/Trawlix";
        std::filesystem::create_directories(target);
        RunResult run = RunInChild(installer, machine.prefix(),
                                   [] { return VerifyAndExtractAll("C:\\Trawlix") ? 0 : 3; });
        EXPECT_EQ(run.exitCode, 0) << run.messages;
        std::map<std::string, Bytes> installed;
        // Beside them, the installer's own record of what it wrote (uninstall_tests read it).
        for (const auto& entry : std::filesystem::directory_iterator(target))
            if (entry.path().filename() != kInstallRecordName)
                installed[entry.path().filename().string()] = ReadBytes(entry.path().string());
        // Comparing the maps catches a missing, an extra or a changed file, but tells no name; the
        // loop after it names those that are extra or changed.
        EXPECT_TRUE(installed == release_files);
        for (const auto& [name, bytes] : installed)
            EXPECT_TRUE(release_files.count(name) == 1 && release_files[name] == bytes) << name;
    }
}

TEST_F(Packer, VerifyNamesEachProblem) {
    TestPackage package =
        BuildPackage(TextBytes("MZ"), {{"a.txt", TextBytes("aaaa")}, {"b.txt", TextBytes("bbbb")}});
    PackageEntry b = package.Record(2);
    b.uncompressedLength = 5;
    package.SetRecord(2, b);
    PackageEntry a = package.Record(1);
    // Equal to b.txt but for case, so Windows would see one file. The CRC must be redone after
    // both edits, or verify would stop at the checksum and not reach the members; the other edit
    // claims 5 bytes where the stream of "bbbb" gives 4.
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
    // This time the CRC is not recomputed: one bit changed in the stub is enough for verify and
    // list to refuse the file.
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
    // A link to a file that does not exist. Opening fine.txt for writing through it would create
    // target beside x, outside the folder given to extract.
    std::filesystem::create_symlink(dir + "/target", dir + "/x/fine.txt");
    Output extract = Pack("extract " + out + " -d " + dir + "/x");
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_NE(extract.text.find("not a bare file name; skipped"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir + "/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/target"));
}

// A thread keeps its converters from one name to the next: a conversion that stopped partway,
// in the middle of a multi-byte character or with a letter held back for an accent, must leave
// nothing behind for the name after it.
TEST(NameCodePage, EachNameConvertsAsIfItCameFirst) {
    struct Conversion {
        unsigned codePage;
        bool decode; // the code page's bytes to UTF-8, else UTF-8 to them
        std::string input;
    };
    auto convert = [](const Conversion& c) {
        if (c.decode)
            return DecodeName(c.codePage, c.input.data(), c.input.size());
        std::string encoded, problem;
        return EncodeName(c.codePage, c.input, &encoded, &problem) ? encoded : "refused";
    };
    // before is run for what it may leave behind, and then must give thenGives. Я in 1251 and ß in
    // 1252 are the same byte, 0xDF: a converter kept for the wrong page would refuse a letter it
    // should take, or decode the byte to the wrong letter.
    const struct {
        Conversion before;
        Conversion then;
        std::string thenGives;
    } cases[] = {
        {{1252, false, "Я.txt"}, {1252, false, "ß.txt"}, "\xDF.txt"},
        {{1252, false, "ß.txt"}, {1251, false, "Я.txt"}, "\xDF.txt"},
        {{1251, false, "Я.txt"}, {1251, false, "ß.txt"}, "refused"},
        {{1251, true, "\xDF.txt"}, {1252, true, "\xDF.txt"}, "ß.txt"},
        {{1252, false, "ß.txt"}, {1252, true, "\xDF.txt"}, "ß.txt"},
        // Vietnamese holds a letter back in case an accent follows; here an undefined byte does.
        {{1258, true, "a\x81"}, {1258, true, "b"}, "b"},
        // An EBCDIC double-byte page shifts out for a kanji and is refused an emoji there.
        {{930, false, "日😀"}, {930, false, "x"}, "\xB7"},
    };
    for (const auto& c : cases) {
        std::string gives;
        // A new thread for each case starts with no converters of an earlier one, and running both
        // conversions on it makes the second meet what the first left. join comes before gives is
        // read, as the thread writes it through the captured reference.
        std::thread([&] {
            convert(c.before);
            gives = convert(c.then);
        }).join();
        EXPECT_EQ(gives, c.thenGives) << c.before.input << " then " << c.then.input;
    }
}

} // namespace
