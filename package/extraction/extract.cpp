#include "package/extraction/extract.h"

#include "common/paths.h"
#include "common/show_error.h"
#include "common/windows_api.h"
#include "package/extraction/extraction_queue.h"
#include "package/extraction/install_record.h"
#include "package/extraction/member_file.h"
#include "package/extraction/verify_package.h"
#include "package/format/directory_walk.h"
#include "package/format/member_name.h"
#include "package/format/package_format.h"
#include "common/exit_codes.h"
#include "common/run_log.h"

namespace {

// Room for either message with the longest path a member can ask for, even one refused as too
// long, so a message never has to be cut.
char messageText[2 * MAX_PATH + 64];

// The package being extracted, released before a failure ends the process.
OpenPackage extracting;

void EndPendingMembers();

// Every failure ends the run, but a member queued before it may have failed first, and then only
// that one is shown.
[[noreturn]] void FailWith(const char* text) {
    EndPendingMembers();
    ShowError(text);
    ClosePackage(extracting);
    ExitProcess(EndRun(kExitFailed));
}

[[noreturn]] void Fail(const char* pattern, const char* path) {
    snprintf(messageText, sizeof messageText, pattern, path);
    FailWith(messageText);
}

[[noreturn]] void FailDecompressing(const char* path) {
    Fail("ERROR decompressing %s", path);
}

// The damaged-package message, for a directory that the walk can't make sense of.
[[noreturn]] void FailDirectory() {
    FailWith(kDamagedPackageMessage);
}

// Waits for the members queued to be written; if one failed, shows why and ends the process.
void EndPendingMembers() {
    PathBuffer path;
    switch (FinishQueuedMembers(path)) {
    case MemberFileResult::kWritten:
        return;
    case MemberFileResult::kNotCreated:
        Fail("Error creating  %s", path);
    case MemberFileResult::kNotWritten:
        FailDecompressing(path);
    }
}

// The record of what was written goes last, once every member is whole, so a record is never
// of an installation that did not finish.
void WriteRecord(const char* installDir) {
    PathBuffer path;
    switch (WriteInstallRecord(installDir, path)) {
    case MemberFileResult::kWritten:
        return;
    case MemberFileResult::kNotCreated:
        Fail("Error creating  %s", path);
    case MemberFileResult::kNotWritten:
        Fail("Error writing %s: the disk may be full", path);
    }
}

} // namespace

uint64_t ExtractAll(OpenPackage package, const char* installDir) {
    uint64_t installed = 0;
    extracting = package;
    StartQueuedExtraction(package.view, package.end);
    RemoveCopiesOfEndedRuns(installDir);
    BeginInstallRecord();
    DirectoryWalk walk = {package.end};
    PackageEntry entry;
    for (WalkStep step;
         (step = NextRecord(&walk, package.view, &entry)) != WalkStep::kStubRecord;) {
        if (step != WalkStep::kMember)
            FailDirectory();
        char name[kNameSize + 1];
        PrintableMemberName(entry.name, name);
        PathBuffer outputPath;
        if (!IsSafeMemberName(entry.name) || !JoinPath(outputPath, installDir, name)) {
            snprintf(messageText, sizeof messageText, "Error creating  %s\\%s", installDir, name);
            FailWith(messageText);
        }
        // Member data lie in front of the directory, so in front of this record at the latest.
        if (uint64_t(entry.offset) + entry.compressedLength > walk.recordAt)
            FailDecompressing(outputPath);
        if (!QueueMember(outputPath, entry.offset, entry.compressedLength,
                         entry.uncompressedLength))
            EndPendingMembers();
        installed += entry.uncompressedLength;
    }
    EndPendingMembers();
    WriteRecord(installDir);
    ClosePackage(package);
    extracting = {nullptr, 0, nullptr};
    return installed;
}
