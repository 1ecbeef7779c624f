// Runs the packer's reading of an installer over one input: the walk, every layout check, and
// the inflation of every member as list, verify and extract do it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tools/package_reader.h"

namespace {

std::string inputPath;
std::string scratch;

void Setup() {
    // The scratch directory goes with the process, as a fuzzer's run ends.
    static TempDir scratchDir;
    scratch = scratchDir.path();
    inputPath = scratch + "/input";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (inputPath.empty())
        Setup();
    FILE* file = fopen(inputPath.c_str(), "wb");
    if (file == nullptr || (size > 0 && fwrite(data, size, 1, file) != 1) || fclose(file) != 0)
        abort();
    PackageView view;
    std::string error;
    if (!ReadPackage(inputPath, &view, &error))
        return 0;
    CheckPackage(view, true);
    for (const PackageEntry& entry : view.members) {
        uint64_t total = 0;
        std::string problem;
        bool good = InflateMember(
            view, entry,
            [&total](const unsigned char*, size_t piece) {
                total += piece;
                return true;
            },
            &problem);
        // A member is good only when it gave exactly its length, and never more than it.
        if ((good && total != entry.uncompressedLength) || total > entry.uncompressedLength)
            abort();
        EntryName(entry);
    }
    return 0;
}
