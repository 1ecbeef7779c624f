// Runs the installer's integrity check, directory walk and extraction over one input, in the
// fuzzer's own process: the input as it comes (so mostly the failed check), then with its CRC-32
// made right (in front of its signature, when it is signed), so the walk and the extraction see
// every other byte as the fuzzer wrote it.
#include <errno.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <zlib.h>

#include "package/extraction/extract.h"
#include "package/format/package_format.h"
#include "package/format/package_span.h"
#include "posix/testing/test_hooks.h"
#include "tests/support/temp_dir.h"

namespace {

struct ProcessEnded {
    unsigned exitCode;
};

[[noreturn]] void EndByThrowing(unsigned exitCode) {
    throw ProcessEnded{exitCode};
}

// The streams the installer left open when it "ended": a real end of the process closes them.
std::set<FILE*> openStreams;
bool trackingStreams = false;

std::string scratch;
std::string inputPath;
std::string installHostDir;
const char kInstallDir[] = "C:\\fuzz";

void Setup() {
    // The scratch tree goes with the process, as a fuzzer's run ends (a crash leaves it to look
    // at).
    static TempDir scratchDir;
    scratch = scratchDir.path();
    inputPath = scratch + "/input";
    setenv("WINEPREFIX", (scratch + "/prefix").c_str(), 1);
    installHostDir = scratch + "/prefix/drive_c/fuzz";
    mkdir((scratch + "/prefix").c_str(), 0755);
    mkdir((scratch + "/prefix/drive_c").c_str(), 0755);
    mkdir(installHostDir.c_str(), 0755);
    SetModuleFileForTesting(inputPath.c_str());
    SetExitProcessHookForTesting(EndByThrowing);
}

void WriteInput(const uint8_t* data, size_t size) {
    FILE* file = fopen(inputPath.c_str(), "wb");
    if (file == nullptr || (size > 0 && fwrite(data, size, 1, file) != 1) || fclose(file) != 0)
        abort();
}

// Everything the run wrote must be a plain file right inside the install directory; the rest of
// the scratch tree is the input and the prefix's own layout.
int CheckEntry(const char* path, const struct stat*, int type, struct FTW*) {
    std::string entry(path);
    static const std::set<std::string> kLayout = {"",
                                                  "/input",
                                                  "/prefix",
                                                  "/prefix/drive_c",
                                                  "/prefix/drive_c/fuzz",
                                                  "/prefix/dosdevices",
                                                  "/prefix/dosdevices/c:",
                                                  "/prefix/dosdevices/z:"};
    std::string relative = entry.substr(scratch.size());
    if (kLayout.count(relative) != 0)
        return 0;
    if (entry.compare(0, installHostDir.size() + 1, installHostDir + "/") == 0 && type == FTW_F &&
        entry.find('/', installHostDir.size() + 1) == std::string::npos)
        return 0;
    fprintf(stderr, "written outside the install directory: %s\n", path);
    abort();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW* where) {
    if (where->level > 0)
        remove(path);
    return 0;
}

void RunInstaller() {
    trackingStreams = true;
    try {
        VerifyAndExtractAll(kInstallDir);
    } catch (const ProcessEnded& ended) {
        if (ended.exitCode != 1)
            abort();
    }
    trackingStreams = false;
    while (!openStreams.empty())
        fclose(*openStreams.begin());
    CloseFileMappingsForTesting();
}

// Makes the CRC-32 right where the installer looks for it: in front of the signature of a signed
// input, with the fields signing rewrites counted as zero; else in the last four bytes. False
// when the input's layout leaves no place for it.
bool FixCrc(unsigned char* bytes, size_t size) {
    PackageSpan span;
    FindPackage(bytes, size, &span);
    if (span.problem != nullptr)
        return false;
    std::string covered(reinterpret_cast<const char*>(bytes), span.end - 4);
    if (span.signatureSize != 0) {
        SignatureFields fields = FindSignatureFields(bytes, size);
        covered.replace(fields.checkSumAt, 4, 4, '\0');
        covered.replace(fields.certificateEntryAt, 8, 8, '\0');
    }
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(covered.data()), uInt(covered.size()));
    WriteLE32(bytes + covered.size(), uint32_t(crc));
    return true;
}

} // namespace

extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" int __real_fclose(FILE* stream);

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    FILE* stream = __real_fopen(path, mode);
    if (stream != nullptr && trackingStreams)
        openStreams.insert(stream);
    return stream;
}

extern "C" int __wrap_fclose(FILE* stream) {
    openStreams.erase(stream);
    return __real_fclose(stream);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (scratch.empty())
        Setup();
    WriteInput(data, size);
    RunInstaller();
    std::string fixed(reinterpret_cast<const char*>(data), size);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(fixed.data());
    if (FixCrc(bytes, size)) {
        WriteInput(bytes, size);
        RunInstaller();
    }
    nftw(scratch.c_str(), CheckEntry, 16, FTW_PHYS);
    nftw(installHostDir.c_str(), RemoveEntry, 16, FTW_PHYS | FTW_DEPTH);
    return 0;
}
