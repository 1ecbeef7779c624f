#include "tools/package_reader.h"

#include <string.h>
#include <strings.h>

#include <set>

#include "package/format/directory_walk.h"
#include "package/format/member_inflation.h"
#include "package/format/member_name.h"
#include "package/format/package_span.h"
#include "tools/host_file.h"

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(tolower((unsigned char)c));
    return text;
}

bool SinkPiece(void* context, const unsigned char* data, size_t size) {
    return (*static_cast<const ChunkSink*>(context))(data, size);
}

} // namespace

std::string EntryName(const PackageEntry& entry) {
    char printable[kNameSize + 1];
    PrintableMemberName(entry.name, printable);
    return printable;
}

bool ReadPackage(const std::string& path, PackageView* view, std::string* error) {
    if (!ReadPlainFile(path, &view->bytes, error))
        return false;
    const std::vector<unsigned char>& bytes = view->bytes;
    if (bytes.size() < kTrailerSize) {
        *error = path + " is too short to be an installer (" + std::to_string(bytes.size()) +
                 " bytes, the trailer alone is 8)";
        return false;
    }
    PackageSpan span;
    view->crcMatches = FindPackage(bytes.data(), bytes.size(), &span);
    view->packageEnd = span.end;
    view->signatureSize = span.signatureSize;
    view->layoutProblem = span.problem != nullptr ? span.problem : "";
    view->storedCrc = span.storedCrc;
    view->computedCrc = span.computedCrc;
    DirectoryWalk walk = {view->packageEnd};
    PackageEntry entry;
    WalkStep step;
    while ((step = NextRecord(&walk, bytes.data(), &entry)) == WalkStep::kMember)
        view->members.push_back(entry);
    if (step == WalkStep::kStubRecord) {
        view->foundStubRecord = true;
        view->stubRecord = entry;
        view->directoryStart = walk.recordAt;
    }
    return true;
}

bool InflateMember(const PackageView& view, const PackageEntry& entry, const ChunkSink& sink,
                   std::string* problem) {
    uint64_t end = uint64_t(entry.offset) + entry.compressedLength;
    if (end > view.packageEnd) {
        *problem = "data run past the end of the file";
        return false;
    }
    // Inflated a chunk at a time and never kept whole, so a lying length costs no memory.
    unsigned char chunk[65536];
    InflateResult result = InflateExactly(
        view.bytes.data() + entry.offset, entry.compressedLength, entry.uncompressedLength, chunk,
        sizeof chunk, sink ? SinkPiece : nullptr, const_cast<ChunkSink*>(&sink));
    switch (result.verdict) {
    case InflateVerdict::kExact:
        return true;
    case InflateVerdict::kNoInflater:
        *problem = "cannot start zlib's inflate";
        break;
    case InflateVerdict::kRefused:
        *problem = "cannot be written";
        break;
    case InflateVerdict::kTooLong:
        *problem =
            "inflates to more than its length of " + std::to_string(entry.uncompressedLength);
        break;
    case InflateVerdict::kDamaged:
        *problem = std::string("the zlib stream is damaged: ") + result.zlibMessage;
        break;
    case InflateVerdict::kCutShort:
        *problem = "the zlib stream ends before its end";
        break;
    case InflateVerdict::kWrongLength:
        *problem = "inflates to " + std::to_string(result.produced) + " bytes, not " +
                   std::to_string(entry.uncompressedLength);
        break;
    }
    return false;
}

std::string IntegrityProblem(const PackageView& view) {
    if (!view.layoutProblem.empty())
        return view.layoutProblem;
    if (!view.crcMatches)
        return "CRC-32 mismatch: stored " + Hex(view.storedCrc) + ", computed " +
               Hex(view.computedCrc);
    return std::string();
}

std::vector<std::string> CheckPackage(const PackageView& view, bool inflateMembers) {
    std::vector<std::string> problems;
    const uint64_t size = view.packageEnd;
    std::string integrity = IntegrityProblem(view);
    if (!integrity.empty())
        problems.push_back(integrity);
    // With its signature out of shape, where the package ends is not known: nothing more to read.
    if (!view.layoutProblem.empty())
        return problems;
    // Nor is it when a signed package fails its check: each end the padding allows was tried, and
    // a walk from any of them would read noise.
    if (!view.crcMatches && view.signatureSize != 0) {
        problems.push_back("the package in front of the signature does not check, so where it ends "
                           "is not known and its directory is not read");
        return problems;
    }
    if (ReadLE32(&view.bytes[size - kTrailerSize]) != 0)
        problems.push_back("the trailer's reserved word is not 0");
    if (!view.foundStubRecord) {
        problems.push_back("no record of offset 0: the directory has no end");
        return problems;
    }
    const PackageEntry& stub = view.stubRecord;
    uint64_t stubEnd = stub.compressedLength;
    if (strncmp(stub.name, kStubRecordName, kNameSize) != 0)
        problems.push_back("the stub's record is named \"" + EntryName(stub) + "\", not setup.exe");
    if (stub.compressedLength != stub.uncompressedLength)
        problems.push_back("the stub's record gives two different sizes");
    if (stubEnd > view.directoryStart)
        problems.push_back("the stub's record claims more than lies before the directory");

    std::set<std::string> seen;
    uint64_t expectedOffset = stubEnd;
    // Walk order is the reverse of data order; check in data order.
    for (auto it = view.members.rbegin(); it != view.members.rend(); ++it) {
        const PackageEntry& entry = *it;
        std::string name = EntryName(entry);
        std::string where = "member \"" + name + "\": ";
        if (!IsSafeMemberName(entry.name))
            problems.push_back(where + "not a bare file name that can be installed safely");
        else if (!seen.insert(Lower(name)).second)
            problems.push_back(where + "a second member of the same name (letter case aside)");
        uint64_t end = uint64_t(entry.offset) + entry.compressedLength;
        if (entry.offset < stubEnd || end > view.directoryStart)
            problems.push_back(where + "data lie outside the member area [" +
                               std::to_string(stubEnd) + ", " +
                               std::to_string(view.directoryStart) + ")");
        else if (entry.offset != expectedOffset)
            problems.push_back(where + "data at " + std::to_string(entry.offset) + ", expected " +
                               std::to_string(expectedOffset));
        expectedOffset = end;
        if (entry.reserved != 0)
            problems.push_back(where + "reserved field is not 0");
        if (inflateMembers && end <= size) {
            std::string problem;
            if (!InflateMember(view, entry, nullptr, &problem))
                problems.push_back(where + problem);
        }
    }
    if (expectedOffset != view.directoryStart && problems.empty())
        problems.push_back("member data end at " + std::to_string(expectedOffset) +
                           " but the directory begins at " + std::to_string(view.directoryStart));
    return problems;
}
