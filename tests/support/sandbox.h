// A throw-away machine for one run of the installer or the packer: a prefix with drive C: and
// an install directory C:\Trawlix, a temporary directory that TMPDIR points at during the run,
// and a record of everything under it, so a test can show that nothing else was touched.
#pragma once

#include <map>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/host_tree.h"
#include "tests/support/installer_run.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"

constexpr const char* kSandboxInstallDir = "C:\\Trawlix";

class Sandbox {
public:
    Sandbox();
    const std::string& root() const { return root_.path(); }
    std::string prefix() const { return root() + "/prefix"; }
    std::string installHostDir() const { return DriveC(prefix()) + "/Trawlix"; }
    std::string installerPath() const { return root() + "/installer"; }
    std::string extractDir() const { return root() + "/extract"; }

    // VerifyPackage, then ExtractAll into C:\Trawlix when the check passed, in a child process
    // whose own file is installer; exits as the driver does (0 after a failed check).
    RunResult Install(const Bytes& installer);
    // The same with the installer file as it already is at installerPath().
    RunResult InstallAsWritten();
    // One run for each installer, all at the same time, into the same C:\Trawlix.
    std::vector<RunResult> InstallAtOnce(const std::vector<Bytes>& installers);
    // The packer with args, TMPDIR pointing into the sandbox.
    CommandResult Pack(const std::vector<std::string>& args);

    // The plain files right inside the install directory, by name, but for the install record.
    std::map<std::string, Bytes> InstalledFiles() const;
    // What changed under the sandbox since it was made, or since the last call, other than
    // entries right inside the install directory or the extract directory; empty when nothing.
    std::string UnexpectedChanges();

private:
    TempDir root_;
    std::map<std::string, TreeEntry> before_;
};
