#include "tests/support/sandbox.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "package/extraction/extract.h"
#include "package/extraction/install_record.h"

namespace {

// Points TMPDIR into the sandbox for one run, so anything a run leaves there is seen.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::string& dir) {
        const char* old = getenv("TMPDIR");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (hadOld_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool hadOld_;
    std::string old_;
};

bool MayChange(const std::string& path) {
    for (const char* dir : {"prefix/drive_c/Trawlix/", "extract/"}) {
        std::string base(dir);
        if (path.compare(0, base.size(), base) == 0 &&
            path.find('/', base.size()) == std::string::npos)
            return true;
    }
    return path == "extract" || path.compare(0, 9, "installer") == 0;
}

} // namespace

Sandbox::Sandbox() {
    // The prefix's layout as the platform makes it, made here so it counts as there before.
    mkdir(prefix().c_str(), 0755);
    mkdir(DriveC(prefix()).c_str(), 0755);
    mkdir((prefix() + "/dosdevices").c_str(), 0755);
    symlink("../drive_c", (prefix() + "/dosdevices/c:").c_str());
    symlink("/", (prefix() + "/dosdevices/z:").c_str());
    mkdir(installHostDir().c_str(), 0755);
    mkdir((root() + "/tmp").c_str(), 0755);
    before_ = SnapshotTree(root());
}

RunResult Sandbox::Install(const Bytes& installer) {
    WriteBytes(installerPath(), installer);
    return InstallAsWritten();
}

namespace {

int VerifyAndExtract() {
    VerifyAndExtractAll(kSandboxInstallDir);
    return 0;
}

} // namespace

RunResult Sandbox::InstallAsWritten() {
    ScopedTmpdir tmp(root() + "/tmp");
    return RunInChild(installerPath(), prefix(), VerifyAndExtract);
}

std::vector<RunResult> Sandbox::InstallAtOnce(const std::vector<Bytes>& installers) {
    std::vector<ChildRun> runs;
    for (size_t i = 0; i < installers.size(); ++i) {
        std::string path = installerPath() + "-" + std::to_string(i);
        WriteBytes(path, installers[i]);
        runs.push_back({path, prefix(), VerifyAndExtract});
    }
    ScopedTmpdir tmp(root() + "/tmp");
    return RunInChildrenAtOnce(runs);
}

CommandResult Sandbox::Pack(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TRAWLIX_PACK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ScopedTmpdir tmp(root() + "/tmp");
    return RunCommand(argv);
}

std::map<std::string, Bytes> Sandbox::InstalledFiles() const {
    std::map<std::string, Bytes> files;
    DIR* listing = opendir(installHostDir().c_str());
    if (listing == nullptr)
        return files;
    while (const dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        struct stat info;
        std::string path = installHostDir() + "/" + name;
        if (name != kInstallRecordName && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files[name] = ReadBytes(path);
    }
    closedir(listing);
    return files;
}

std::string Sandbox::UnexpectedChanges() {
    std::map<std::string, TreeEntry> after = SnapshotTree(root());
    std::string changes = TreeChanges(before_, after, MayChange);
    // What a run makes in the install or extract directory can only be a plain file.
    for (const auto& [path, entry] : after) {
        auto old = before_.find(path);
        bool made = old == before_.end() || old->second.type != entry.type;
        if (made && MayChange(path) && path != "extract" && path != "installer" &&
            entry.type != 'f')
            changes += path + " is not a plain file\n";
    }
    before_ = after;
    return changes;
}
