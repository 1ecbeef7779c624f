// The installer on a platform that fails under it: a disk that fills, a read-only directory, a
// member's file that can't be opened, an install directory that is a plain file. Each run ends
// with its message and exit code 1, and what was there before, and every member written before
// the failure, is left whole.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "common/windows_api.h"
#include "package/extraction/extract.h"
#include "package/extraction/install_record.h"
#include "tests/support/sandbox.h"
#include "tests/support/split_stream.h"

namespace {

const Bytes kStub = TextBytes("MZ stub of a failing-disk test installer.\n");

std::string Shown(const std::string& text) {
    return "Install error: " + text + "\n";
}

Bytes Pattern(size_t size, unsigned seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = uint8_t(seed >> 16);
    }
    return bytes;
}

// A mount of its own at dir, undone when the object goes; mounted() false (with why) when the
// machine does not let this process mount.
class Mount {
public:
    Mount(const std::string& source, const std::string& dir, const char* type, unsigned long flags,
          const char* options)
        : dir_(dir) {
        mounted_ = mount(source.c_str(), dir.c_str(), type, flags, options) == 0;
        if (!mounted_)
            why_ = std::string("cannot mount on ") + dir + ": " + strerror(errno);
    }
    ~Mount() {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Makes the mount read-only from now on.
    bool MakeReadOnly(unsigned long kind) {
        return mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | kind, nullptr) == 0;
    }

private:
    std::string dir_;
    bool mounted_ = false;
    std::string why_;
};

#define SKIP_UNLESS_MOUNTED(m)                                                                     \
    if (!(m).mounted())                                                                            \
    GTEST_SKIP() << (m).why() << " (mounting needs root or CAP_SYS_ADMIN)"

void WriteAll(const std::string& dir, const std::map<std::string, Bytes>& files) {
    for (const auto& [name, bytes] : files)
        WriteBytes(dir + "/" + name, bytes);
}

// The disk fills in the middle of a member: the run ends with that member's message, and the
// files that were there and the members written before it are whole; of the failing member
// only a true beginning of its data can be on disk.
TEST(FullDisk, EndsAtTheMemberThatDoesNotFitAndKeepsEverythingElse) {
    struct {
        const char* name;
        const char* size;
        std::map<std::string, Bytes> existing;
        std::vector<TestMember> members; // data order; the walk starts at the last
        std::string failing;
    } cases[] = {
        // Too big for what is left: the write itself comes up short.
        {"a large member's write",
         "size=64k",
         {{"notes.txt", TextBytes("the user's own notes, kept across installs\n")}},
         {{"big.bin", Pattern(1 << 20, 1)},
          {"b.txt", Pattern(3000, 2)},
          {"a.txt", Pattern(1000, 3)}},
         "big.bin"},
        // Small enough to sit in the stream's buffer: only the close finds the disk full.
        {"a small member's close",
         "size=16k",
         {{"filler.dat", Pattern(3 * 4096, 4)}},
         {{"b.txt", Pattern(3000, 5)}, {"a.txt", Pattern(1000, 6)}},
         "b.txt"},
        // The later member would fit beside the free space's spare on its own, but not after
        // the one before it: its draft must not be written ahead and take that one's room.
        {"a draft that could have written ahead",
         "size=66m",
         {},
         {{"late.bin", Pattern(1 << 20, 7)}, {"first.bin", Bytes(65u << 20 | 1u << 19, 'f')}},
         "late.bin"},
        // A member inflated on several threads takes its whole room before any of them writes
        // into it: without that room it is written in order and ends where the disk did.
        {"a split member's room",
         "size=6m",
         {},
         {{"split.bin", Pattern(16u << 20, 8),
           FlushedStream(Pattern(16u << 20, 8), 4u << 20, Z_FULL_FLUSH)}},
         "split.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        Mount disk("tmpfs", sandbox.installHostDir(), "tmpfs", 0, c.size);
        SKIP_UNLESS_MOUNTED(disk);
        WriteAll(sandbox.installHostDir(), c.existing);
        sandbox.UnexpectedChanges();

        RunResult run = sandbox.Install(BuildPackage(kStub, c.members).bytes);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.messages, Shown("ERROR decompressing C:\\Trawlix\\" + c.failing));

        std::map<std::string, Bytes> expected = c.existing;
        bool reached = false;
        for (auto it = c.members.rbegin(); it != c.members.rend() && !reached; ++it) {
            reached = it->name == c.failing;
            if (!reached)
                expected[it->name] = it->data;
        }
        std::map<std::string, Bytes> files = sandbox.InstalledFiles();
        for (const TestMember& member : c.members) {
            if (member.name != c.failing)
                continue;
            ASSERT_EQ(files.count(member.name), 1u);
            const Bytes& partial = files[member.name];
            EXPECT_LT(partial.size(), member.data.size());
            EXPECT_TRUE(std::equal(partial.begin(), partial.end(), member.data.begin()));
            files.erase(member.name);
        }
        EXPECT_TRUE(files == expected);
        EXPECT_EQ(sandbox.UnexpectedChanges(), "");
    }
}

// A member is written beside its file and only then takes its place, so the older copy of a
// member that does not fit is still there, whole, when the run ends.
TEST(FullDisk, KeepsTheOlderCopyOfTheMemberThatDoesNotFit) {
    Sandbox sandbox;
    Mount disk("tmpfs", sandbox.installHostDir(), "tmpfs", 0, "size=64k");
    SKIP_UNLESS_MOUNTED(disk);
    Bytes older = Pattern(20000, 7);
    WriteAll(sandbox.installHostDir(), {{"big.bin", older}});
    sandbox.UnexpectedChanges();

    RunResult run = sandbox.Install(BuildPackage(kStub, {{"big.bin", Pattern(1 << 20, 8)}}).bytes);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, Shown("ERROR decompressing C:\\Trawlix\\big.bin"));
    std::map<std::string, Bytes> files = sandbox.InstalledFiles();
    EXPECT_TRUE(files == (std::map<std::string, Bytes>{{"big.bin", older}}));
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");
}

TEST(ReadOnlyInstallDirectory, EndsAtTheFirstMemberWithNothingWritten) {
    Sandbox sandbox;
    Mount disk("tmpfs", sandbox.installHostDir(), "tmpfs", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(disk);
    std::map<std::string, Bytes> existing = {{"a.txt", TextBytes("an older a.txt\n")},
                                             {"notes.txt", TextBytes("the user's notes\n")}};
    WriteAll(sandbox.installHostDir(), existing);
    ASSERT_TRUE(disk.MakeReadOnly(0));
    sandbox.UnexpectedChanges();

    RunResult run = sandbox.Install(
        BuildPackage(kStub, {{"b.txt", TextBytes("b\n")}, {"a.txt", TextBytes("a\n")}}).bytes);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, Shown("Error creating  C:\\Trawlix\\a.txt"));
    EXPECT_TRUE(sandbox.InstalledFiles() == existing);
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");
}

// A file of a member's name that can't be opened for writing ends the run at that member,
// before anything of it is read; it and the members written before it stay as they were.
TEST(MemberFileNotWritable, EndsWithErrorCreatingAndKeepsTheFile) {
    const Bytes kOld = TextBytes("b.txt as it was before this install\n");
    const Bytes kA = TextBytes("the new a.txt\n");
    const Bytes installer =
        BuildPackage(kStub, {{"b.txt", TextBytes("the new b.txt\n")}, {"a.txt", kA}}).bytes;

    for (bool readOnlyFile : {false, true}) {
        SCOPED_TRACE(readOnlyFile ? "b.txt on a read-only mount" : "b.txt is a directory");
        Sandbox sandbox;
        std::string blocked = sandbox.installHostDir() + "/b.txt";
        std::unique_ptr<Mount> bind;
        if (readOnlyFile) {
            WriteBytes(blocked, kOld);
            bind = std::make_unique<Mount>(blocked, blocked, nullptr, MS_BIND, nullptr);
            SKIP_UNLESS_MOUNTED(*bind);
            ASSERT_TRUE(bind->MakeReadOnly(MS_BIND));
        } else {
            ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
            WriteBytes(blocked + "/inside.txt", kOld);
        }
        sandbox.UnexpectedChanges();

        RunResult run = sandbox.Install(installer);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.messages, Shown("Error creating  C:\\Trawlix\\b.txt"));
        std::map<std::string, Bytes> expected = {{"a.txt", kA}};
        if (readOnlyFile)
            expected["b.txt"] = kOld;
        else
            EXPECT_TRUE(ReadBytes(blocked + "/inside.txt") == kOld);
        EXPECT_TRUE(sandbox.InstalledFiles() == expected);
        // a.txt was added; nothing else may have changed.
        std::string changes = sandbox.UnexpectedChanges();
        EXPECT_EQ(changes, "");
    }
}

// The install record is written as a member is: a link of its name is replaced, never written
// through, and an entry that can't be replaced ends the run with its name, exit code 1.
TEST(InstallRecordInTheWay, IsReplacedWhenALinkAndEndsTheRunWhenAFolder) {
    const Bytes kA = TextBytes("the new a.txt\n");
    const Bytes installer = BuildPackage(kStub, {{"a.txt", kA}}).bytes;
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a link to a file outside");
        Sandbox sandbox;
        std::string record = sandbox.installHostDir() + "/" + kInstallRecordName;
        std::string outside = sandbox.root() + "/outside.txt";
        WriteBytes(outside, TextBytes("someone else's\n"));
        if (folder)
            ASSERT_EQ(mkdir(record.c_str(), 0755), 0);
        else
            ASSERT_EQ(symlink(outside.c_str(), record.c_str()), 0);

        RunResult run = sandbox.Install(installer);
        EXPECT_EQ(run.exitCode, folder ? 1 : 0);
        EXPECT_EQ(run.messages,
                  folder ? Shown(std::string("Error creating  C:\\Trawlix\\") + kInstallRecordName)
                         : "");
        EXPECT_TRUE(sandbox.InstalledFiles() == (std::map<std::string, Bytes>{{"a.txt", kA}}));
        EXPECT_TRUE(ReadBytes(outside) == TextBytes("someone else's\n"));
        struct stat info;
        ASSERT_EQ(lstat(record.c_str(), &info), 0);
        EXPECT_TRUE(folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
    }
}

// The location step takes an existing entry of the chosen name, a plain file too, as a directory
// to replace into; the first member then can't be created inside it, and the file is kept.
TEST(InstallDirectoryIsAPlainFile, FirstMemberFailsAndTheFileIsKept) {
    Sandbox sandbox;
    const Bytes kUserFile = TextBytes("a plain file where the install directory was\n");
    ASSERT_EQ(rmdir(sandbox.installHostDir().c_str()), 0);
    WriteBytes(sandbox.installHostDir(), kUserFile);
    sandbox.UnexpectedChanges();

    WriteBytes(
        sandbox.installerPath(),
        BuildPackage(kStub, {{"b.txt", TextBytes("b\n")}, {"a.txt", TextBytes("a\n")}}).bytes);
    RunResult run = RunInChild(sandbox.installerPath(), sandbox.prefix(), [] {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(kSandboxInstallDir, &found);
        if (search == INVALID_HANDLE_VALUE)
            return 3;
        FindClose(search);
        return VerifyAndExtractAll(kSandboxInstallDir) ? 0 : 4;
    });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, Shown("Error creating  C:\\Trawlix\\a.txt"));
    EXPECT_TRUE(ReadBytes(sandbox.installHostDir()) == kUserFile);
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");
}

// The packer on a full disk: create leaves an installer that was there as it was and no
// unfinished copy beside it; extract says which member did not fit.
TEST(FullDisk, PackerFailsWithItsMessageAndLeavesNoHalfFile) {
    Sandbox sandbox;
    std::string small = sandbox.root() + "/small";
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    Mount disk("tmpfs", small, "tmpfs", 0, "size=64k");
    SKIP_UNLESS_MOUNTED(disk);
    const Bytes kOld = TextBytes("an installer made before\n");
    WriteBytes(small + "/Trawlix-Setup", kOld);
    WriteBytes(sandbox.root() + "/stub", kStub);
    WriteBytes(sandbox.root() + "/big.bin", Pattern(1 << 20, 7));

    CommandResult create =
        sandbox.Pack({"create", "--allow-missing-targets", "-o", small + "/Trawlix-Setup", "--stub",
                      sandbox.root() + "/stub", sandbox.root() + "/big.bin"});
    EXPECT_EQ(create.exitCode, 1);
    EXPECT_NE(create.errors.find(small + "/Trawlix-Setup"), std::string::npos) << create.errors;
    std::map<std::string, TreeEntry> left = SnapshotTree(small);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_TRUE(ReadBytes(small + "/Trawlix-Setup") == kOld);

    WriteBytes(sandbox.installerPath(),
               BuildPackage(kStub, {{"big.bin", Pattern(1 << 20, 7)}}).bytes);
    CommandResult extract = sandbox.Pack({"extract", sandbox.installerPath(), "-d", small});
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_NE(extract.errors.find(small + "/big.bin"), std::string::npos) << extract.errors;
    EXPECT_TRUE(ReadBytes(small + "/Trawlix-Setup") == kOld);
    EXPECT_FALSE(HasSanitizerReport(create.errors + extract.errors));
}

} // namespace
