// Crafted and damaged installers, each run through the installer (its check and extraction) and
// through the packer's list, verify and extract: every one ends with its message and exit code,
// leaves on disk only what it should, and never writes outside the install directory.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

#include <zlib.h>

#include "package/extraction/draft_name.h"
#include "package/format/package_span.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing.h"
#include "tests/support/sample_bytes.h"
#include "tests/support/split_stream.h"

namespace {

const char kDamaged[] = "An error has been detected in the install file!\nInstallation aborted.\n";

std::string Shown(const std::string& text) {
    return "Install error: " + text + "\n";
}
std::string Creating(const std::string& name) {
    return "Error creating  C:\\Trawlix\\" + name;
}
std::string Decompressing(const std::string& name) {
    return "ERROR decompressing C:\\Trawlix\\" + name;
}

const Bytes kStub = TextBytes("MZ stub of a test installer; the package follows.\n");
const std::string kReadme = "Read me: this installs a sample.\n";
const std::string kLicense = "License: sample terms, nothing binding.\n";
const std::string kForm = "Form: name, address, signature.\n";

// Records: 0 the stub's, 1 readme.txt, 2 license.txt, 3 form.txt; the walk meets form.txt first.
TestPackage Base() {
    return BuildPackage(kStub, {{"readme.txt", TextBytes(kReadme)},
                                {"license.txt", TextBytes(kLicense)},
                                {"form.txt", TextBytes(kForm)}});
}

// Bytes that deflate can't shrink, so a stream of them inflates in many pieces.
Bytes Noise(size_t size) {
    Bytes bytes(size);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// data with a marker at at and, behind it, deflate data that inflate with no history: stored as
// they are (level 0), they look like a point to split at.
Bytes WithAForgedPoint(Bytes data, size_t at) {
    Bytes inner = FlushedStream(Bytes(64 << 10, 0), 64 << 10, Z_NO_FLUSH);
    const unsigned char marker[] = {0, 0, 0xFF, 0xFF};
    memcpy(&data[at], marker, 4);
    std::copy(inner.begin() + 2, inner.end() - 4, data.begin() + at + 4);
    return data;
}

typedef std::map<std::string, std::string> Files;
const Files kAllThree = {{"readme.txt", kReadme}, {"license.txt", kLicense}, {"form.txt", kForm}};

// The base package with one record changed, the CRC-32 made right again.
std::function<Bytes()> WithRecord(size_t record,
                                  std::function<void(PackageEntry&, const TestPackage&)> change) {
    return [record, change] {
        TestPackage package = Base();
        PackageEntry entry = package.Record(record);
        change(entry, package);
        package.SetRecord(record, entry);
        package.FixCrc();
        return package.bytes;
    };
}

std::function<Bytes()> WithMiddleName(const std::string& field) {
    return WithRecord(2, [field](PackageEntry& entry, const TestPackage&) {
        memset(entry.name, 0, kNameSize);
        memcpy(entry.name, field.data(), std::min(field.size(), kNameSize));
    });
}

struct HostileCase {
    std::string name;
    std::function<Bytes()> make;
    int exitCode;
    std::string message; // the one text shown, or empty
    Files files;         // the install directory afterwards
    int list, verify, extract;
    bool signing = false; // made with osslsigncode
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// The base package behind a PE stub, lengthened so that its length leaves residue mod 8: the
// alignment bytes a signer adds are 8 - residue.
TestPackage SignableBase(size_t residue) {
    Bytes stub = PeStub();
    size_t length = Base().bytes.size() - kStub.size() + stub.size();
    stub.resize(stub.size() + (residue + 8 - length % 8) % 8, 'x');
    return BuildPackage(stub, {{"readme.txt", TextBytes(kReadme)},
                               {"license.txt", TextBytes(kLicense)},
                               {"form.txt", TextBytes(kForm)}});
}

// The signed base with change made to it afterwards. Signing appends to the package as packed,
// so every position in it holds in the signed file too.
std::function<Bytes()> Signed(std::function<void(Bytes&, const TestPackage&)> change,
                              size_t residue = 3) {
    return [change, residue] {
        TestPackage package = SignableBase(residue);
        Bytes bytes = Sign(package.bytes);
        change(bytes, package);
        return bytes;
    };
}

SignatureFields FieldsOf(const Bytes& bytes) {
    return FindSignatureFields(bytes.data(), bytes.size());
}

// Installers behind a PE stub, signed: every one that still holds the package as packed installs
// as the unsigned one does; every other fails the check.
std::vector<HostileCase> SignedCases() {
    std::vector<HostileCase> cases;
    auto installs = [&cases](const std::string& name, std::function<Bytes()> make) {
        cases.push_back({name, make, 0, "", kAllThree, 0, 0, 0, true});
    };
    auto damaged = [&cases](const std::string& name, std::function<Bytes()> make) {
        cases.push_back({name, make, 0, kDamaged, {}, 1, 1, 1, true});
    };
    for (size_t residue = 0; residue < 8; ++residue)
        installs("SignedWithUnsignedLengthMod8Of" + std::to_string(residue),
                 Signed([](Bytes&, const TestPackage&) {}, residue));
    // Packed before the packer wrote the CheckSum as zero, an unsigned installer still installs.
    installs("UnsignedWithTheStubsOwnCheckSum", [] {
        return BuildPackage(ReadBytes(TRAWLIX_PE_STUB), {{"readme.txt", TextBytes(kReadme)},
                                                         {"license.txt", TextBytes(kLicense)},
                                                         {"form.txt", TextBytes(kForm)}})
            .bytes;
    });
    installs("SecondSignatureAdded", [] { return AddSignature(Sign(SignableBase(5).bytes)); });
    installs("SignatureRemovedAgain", [] { return RemoveSignature(Sign(SignableBase(5).bytes)); });
    // Fields and bytes outside the package as packed: signing's own to check.
    installs("SignedCheckSumChanged",
             Signed([](Bytes& b, const TestPackage&) { b[FieldsOf(b).checkSumAt] ^= 1; }));
    installs("SignatureBytesChanged",
             Signed([](Bytes& b, const TestPackage&) { b[b.size() - 20] ^= 1; }));

    struct Flip {
        const char* region;
        size_t (*at)(const TestPackage&);
    } flips[] = {
        {"StubCode", [](const TestPackage& p) { return p.recordAt[0] / 2; }},
        {"MemberData", [](const TestPackage& p) { return size_t(p.Record(2).offset) + 3; }},
        {"Directory", [](const TestPackage& p) { return p.recordAt[2] + 16; }},
        {"TrailerReserved", [](const TestPackage& p) { return p.bytes.size() - 8; }},
        {"TrailerCrc", [](const TestPackage& p) { return p.bytes.size() - 1; }},
    };
    for (const Flip& flip : flips)
        damaged(std::string("SignedThenByteChangedIn") + flip.region,
                Signed([at = flip.at](Bytes& b, const TestPackage& p) { b[at(p)] ^= 0x20; }));
    damaged("AlignmentByteNotZero",
            Signed([](Bytes& b, const TestPackage& p) { b[p.bytes.size()] = 1; }));
    damaged("CertificateTableCutShort", Signed([](Bytes& b, const TestPackage&) { b.pop_back(); }));
    damaged("CertificateTableLengthened",
            Signed([](Bytes& b, const TestPackage&) { b.resize(b.size() + 8, 0); }));
    damaged("CertificateEntryPastTheEnd", Signed([](Bytes& b, const TestPackage&) {
                WriteLE32(&b[FieldsOf(b).certificateEntryAt], uint32_t(b.size() + 8));
            }));
    damaged("CertificateEntryMovedIntoThePackage", Signed([](Bytes& b, const TestPackage& p) {
                SignatureFields fields = FieldsOf(b);
                uint32_t start = uint32_t(p.recordAt[1]) & ~7u;
                WriteLE32(&b[fields.certificateEntryAt], start);
                WriteLE32(&b[fields.certificateEntryAt + 4], uint32_t(b.size() - start));
            }));
    damaged("CertificateTableShorterThanItsHeader", Signed([](Bytes& b, const TestPackage&) {
                SignatureFields fields = FieldsOf(b);
                b.resize(fields.certificateOffset + 4);
                WriteLE32(&b[fields.certificateEntryAt + 4], 4);
            }));
    return cases;
}

// The check covers every byte before the crc field, and the crc field itself: a byte changed in
// any region fails it before anything is written.
std::vector<HostileCase> ChangedByteCases() {
    struct Flip {
        const char* region;
        size_t (*at)(const TestPackage&);
    } flips[] = {
        {"StubFirstByte", [](const TestPackage&) { return size_t(0); }},
        {"StubLastByte", [](const TestPackage&) { return kStub.size() - 1; }},
        {"MemberData", [](const TestPackage&) { return kStub.size() + 10; }},
        {"StubRecord", [](const TestPackage& p) { return p.recordAt[0] + 3; }},
        {"LastRecordName", [](const TestPackage& p) { return p.recordAt[3] + 16; }},
        {"TrailerReserved", [](const TestPackage& p) { return p.bytes.size() - 8; }},
        {"TrailerCrc", [](const TestPackage& p) { return p.bytes.size() - 1; }},
    };
    std::vector<HostileCase> cases;
    for (const Flip& flip : flips)
        cases.push_back({std::string("ByteChangedIn") + flip.region,
                         [at = flip.at] {
                             TestPackage package = Base();
                             package.bytes[at(package)] ^= 0x20;
                             return package.bytes;
                         },
                         0,
                         kDamaged,
                         {},
                         1,
                         1,
                         1});
    for (size_t length : {0, 1, 3})
        cases.push_back({"ShorterThanTheCrcField" + std::to_string(length),
                         [length] { return Bytes(length, 0); },
                         0,
                         kDamaged,
                         {},
                         1,
                         1,
                         1});
    return cases;
}

// One member, one.txt, damaged in each way that ends its extraction.
std::vector<HostileCase> OneMemberCases() {
    struct Damage {
        const char* name;
        void (*damage)(TestPackage&);
        bool leavesEmptyFile;
    } damages[] = {
        {"ClaimsOneByteMoreThanItsStreamGives",
         [](TestPackage& p) {
             PackageEntry e = p.Record(1);
             e.uncompressedLength += 1;
             p.SetRecord(1, e);
         },
         true},
        {"ClaimsOneByteLessThanItsStreamGives",
         [](TestPackage& p) {
             PackageEntry e = p.Record(1);
             e.uncompressedLength -= 1;
             p.SetRecord(1, e);
         },
         true},
        {"Adler32BrokenLengthRight",
         [](TestPackage& p) {
             PackageEntry e = p.Record(1);
             p.bytes[e.offset + e.compressedLength - 1] ^= 1;
         },
         true},
        {"StreamCutShort",
         [](TestPackage& p) {
             PackageEntry e = p.Record(1);
             e.compressedLength -= 5;
             p.SetRecord(1, e);
         },
         true},
        {"DataPastTheDirectory",
         [](TestPackage& p) {
             PackageEntry e = p.Record(1);
             e.compressedLength = 0x7fff0000;
             p.SetRecord(1, e);
         },
         false},
        {"LengthNoDeflateStreamCanReach",
         [](TestPackage& p) {
             PackageEntry e = p.Record(1);
             e.uncompressedLength = 0xffffffff;
             p.SetRecord(1, e);
         },
         true},
        {"OffsetOneInsideTheStub",
         [](TestPackage& p) {
             PackageEntry e = p.Record(1);
             e.offset = 1;
             p.SetRecord(1, e);
         },
         true},
    };
    // A large member is inflated and written a piece at a time before its turn: its failure
    // shows late, with pieces of its data already on the disk, and must look the same. One with
    // points every 4 MiB, as the packer writes them, is inflated in pieces on several threads,
    // and must fail just as it would in order.
    struct Shape {
        const char* name;
        TestMember member;
        bool split;
    } shapes[] = {{"OneMember", {"one.txt", TextBytes("the one member\r\n")}, false},
                  {"OneLargeMember", {"large.bin", Noise(3 << 19)}, false},
                  {"OneSplitMember", {"split.bin", Words((8 << 20) + (100 << 10), 3)}, true}};
    std::vector<HostileCase> cases;
    for (const Shape& shape : shapes)
        for (const Damage& d : damages)
            cases.push_back(
                {shape.name + std::string(d.name),
                 [damage = d.damage, member = shape.member, split = shape.split]() mutable {
                     if (split)
                         member.stream = FlushedStream(member.data, 4 << 20, Z_FULL_FLUSH);
                     TestPackage package = BuildPackage(kStub, {member});
                     damage(package);
                     package.FixCrc();
                     return package.bytes;
                 },
                 1, Decompressing(shape.member.name),
                 d.leavesEmptyFile ? Files{{shape.member.name, ""}} : Files{}, 0, 1, 1});
    return cases;
}

// Fixed-code deflate data, written code by code: Huffman codes go out from their top bit down,
// everything else from its low bit up.
class FixedBlock {
public:
    FixedBlock() { Bits(1, 1), Bits(1, 2); } // the last block, fixed codes
    void Literal(uint8_t byte) { Code(0x30 + byte, 8); }
    // A length symbol from 257 to 287, with the extra bits it takes.
    void Length(unsigned symbol, unsigned extra = 0, unsigned extraBits = 0) {
        symbol < 280 ? Code(symbol - 256, 7) : Code(0xC0 + symbol - 280, 8);
        Bits(extra, extraBits);
    }
    void Distance(unsigned code, unsigned extra = 0, unsigned extraBits = 0) {
        Code(code, 5);
        Bits(extra, extraBits);
    }
    // The end of the block, then the zlib wrapper with the Adler-32 of content.
    Bytes Stream(const Bytes& content, uint8_t flags = 0x01) {
        Code(0, 7);
        Bytes stream(2 + bytes_.size());
        stream[0] = 0x78;
        stream[1] = flags;
        std::copy(bytes_.begin(), bytes_.end(), stream.begin() + 2);
        uLong adler = adler32(1, content.data(), uInt(content.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            stream.push_back(uint8_t(adler >> shift));
        return stream;
    }

private:
    void Bits(unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++used_) {
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            bytes_.back() |= uint8_t((value >> i & 1) << (used_ % 8));
        }
    }
    void Code(unsigned code, unsigned length) {
        for (unsigned i = length; i-- > 0;)
            Bits(code >> i & 1, 1);
    }
    Bytes bytes_;
    unsigned used_ = 0;
};

// Codes the deflate format reserves (length symbols 286 and 287, distance codes 30 and 31) and a
// preset dictionary are refused even when the rest of the stream, its length and its Adler-32
// would make a good member: an inflater that decodes them anyway would install what this one
// refuses. The same stream with the length coded as the format has it installs.
std::vector<HostileCase> ReservedCodeCases() {
    struct Stream {
        const char* name;
        bool installs;
        size_t literals; // 'a's before the match of the last 'a'
        unsigned lengthSymbol, distanceCode, distanceExtraBits;
        uint8_t flags;
    } streams[] = {
        {"LengthAsSymbol285Installs", true, 1, 285, 0, 0, 0x01},
        {"LengthAsReservedSymbol286", false, 1, 286, 0, 0, 0x01},
        {"DistanceAsReservedCode30", false, 24600, 257, 30, 13, 0x01},
        {"PresetDictionaryAskedFor", false, 1, 285, 0, 0, 0x20},
    };
    std::vector<HostileCase> cases;
    for (const Stream& s : streams) {
        // 258 'a's from symbols 285 and 286, 3 from 257; distance code 30 reaches back 24577.
        size_t length = s.literals + (s.lengthSymbol == 257 ? 3 : 258);
        FixedBlock block;
        for (size_t i = 0; i < s.literals; ++i)
            block.Literal('a');
        block.Length(s.lengthSymbol);
        block.Distance(s.distanceCode, 0, s.distanceExtraBits);
        Bytes content(length, 'a');
        Bytes stream = block.Stream(content, s.flags);
        cases.push_back({std::string("ReservedCodes") + s.name,
                         [stream, content] {
                             return BuildPackage(kStub, {{"one.txt", content, stream}}).bytes;
                         },
                         s.installs ? 0 : 1, s.installs ? "" : Decompressing("one.txt"),
                         Files{{"one.txt", s.installs ? std::string(length, 'a') : ""}}, 0,
                         s.installs ? 0 : 1, s.installs ? 0 : 1});
    }
    return cases;
}

std::vector<HostileCase> Cases() {
    std::vector<HostileCase> cases = {
        {"TrailerOnly",
         [] {
             Bytes bytes(4, 0);
             uint32_t crc = uint32_t(crc32(0, bytes.data(), 4));
             bytes.resize(8);
             WriteLE32(&bytes[4], crc);
             return bytes;
         },
         1,
         kDamaged,
         {},
         1,
         1,
         1},
        // One member and no stub's record: the walk reaches the file's start and stops there.
        {"NoStubRecordWalkReachesFileStart",
         [] {
             Bytes stream = Compress({});
             Bytes bytes = stream;
             bytes.insert(bytes.begin(), 'x');
             PackageEntry entry = {1, uint32_t(stream.size()), 0, 0, "a.txt"};
             bytes.resize(bytes.size() + kEntrySize);
             EncodeEntry(entry, &bytes[bytes.size() - kEntrySize]);
             bytes.resize(bytes.size() + kTrailerSize, 0);
             WriteLE32(&bytes[bytes.size() - 4],
                       uint32_t(crc32(0, bytes.data(), uInt(bytes.size() - 4))));
             return bytes;
         },
         1,
         kDamaged,
         {{"a.txt", ""}},
         1,
         1,
         1},
        // The stub's record overwritten by a copy of the member's: in a file too short for a third
        // record, the walk must stop at the start of the file instead of reading in front of it.
        {"StubRecordReplacedWalkReachesFileStart",
         [] {
             TestPackage package = BuildPackage(TextBytes("M"), {{"one.txt", TextBytes("x")}});
             PackageEntry copy = package.Record(1);
             strcpy(copy.name, "copy.txt");
             package.SetRecord(0, copy);
             package.FixCrc();
             if (package.bytes.size() >= EntryDistanceFromEnd(3))
                 throw std::logic_error("the file holds a third record");
             return package.bytes;
         },
         1,
         kDamaged,
         {{"copy.txt", "x"}, {"one.txt", "x"}},
         1,
         1,
         1},
        {"StubRecordOffsetNotZero",
         WithRecord(0, [](PackageEntry& e, const TestPackage&) { e.offset = 5; }),
         1,
         Decompressing("setup.exe"),
         {{"readme.txt", kReadme},
          {"license.txt", kLicense},
          {"form.txt", kForm},
          {"setup.exe", ""}},
         1,
         1,
         1},
        {"SecondRecordOfOffsetZero",
         WithRecord(2, [](PackageEntry& e, const TestPackage&) { e.offset = 0; }),
         0,
         "",
         {{"form.txt", kForm}},
         0,
         1,
         0},
        {"DataOverlapWhole",
         WithRecord(3,
                    [](PackageEntry& e, const TestPackage& p) {
                        PackageEntry readme = p.Record(1);
                        e.offset = readme.offset;
                        e.compressedLength = readme.compressedLength;
                        e.uncompressedLength = readme.uncompressedLength;
                    }),
         0,
         "",
         {{"readme.txt", kReadme}, {"license.txt", kLicense}, {"form.txt", kReadme}},
         0,
         1,
         0},
        {"DataOverlapPartly",
         WithRecord(
             3, [](PackageEntry& e, const TestPackage& p) { e.offset = p.Record(1).offset + 2; }),
         1,
         Decompressing("form.txt"),
         {{"form.txt", ""}},
         0,
         1,
         1},
        // Trailing bytes after a complete stream are never inflated, so this still installs.
        {"DataRunIntoDirectory",
         WithRecord(3,
                    [](PackageEntry& e, const TestPackage& p) {
                        e.compressedLength = uint32_t(p.recordAt[1] - e.offset);
                    }),
         0, "", kAllThree, 0, 1, 0},
        {"DataRunPastOwnRecord",
         WithRecord(3,
                    [](PackageEntry& e, const TestPackage& p) {
                        e.compressedLength = uint32_t(p.recordAt[3] + 1 - e.offset);
                    }),
         1,
         Decompressing("form.txt"),
         {},
         0,
         1,
         0},
        {"DataRunPastFileEnd",
         WithRecord(3, [](PackageEntry& e,
                          const TestPackage& p) { e.compressedLength = uint32_t(p.bytes.size()); }),
         1,
         Decompressing("form.txt"),
         {},
         0,
         1,
         1},
        {"DataStartInsideStub",
         WithRecord(1, [](PackageEntry& e, const TestPackage&) { e.offset = 2; }),
         1,
         Decompressing("readme.txt"),
         {{"readme.txt", ""}, {"license.txt", kLicense}, {"form.txt", kForm}},
         0,
         1,
         1},
        {"OffsetAtTheTop",
         WithRecord(3, [](PackageEntry& e, const TestPackage&) { e.offset = 0xFFFFFFFFu; }),
         1,
         Decompressing("form.txt"),
         {},
         0,
         1,
         1},
    };

    // Lengths of 0, 1 and the largest, for each of the two lengths of the first member walked.
    for (uint32_t length : {0u, 1u, 0xFFFFFFFFu}) {
        std::string suffix = length == 0xFFFFFFFFu ? "Max" : std::to_string(length);
        cases.push_back(
            {"CompressedLength" + suffix,
             WithRecord(
                 3, [length](PackageEntry& e, const TestPackage&) { e.compressedLength = length; }),
             1, Decompressing("form.txt"),
             length == 0xFFFFFFFFu ? Files{} : Files{{"form.txt", ""}}, 0, 1, 1});
        cases.push_back(
            {"UncompressedLength" + suffix,
             WithRecord(3, [length](PackageEntry& e,
                                    const TestPackage&) { e.uncompressedLength = length; }),
             1,
             Decompressing("form.txt"),
             {{"form.txt", ""}},
             0,
             1,
             1});
    }
    for (const std::string& content : {std::string(), std::string("1")}) {
        cases.push_back({"RealMemberOf" + std::to_string(content.size()) + "Bytes",
                         [content] {
                             return BuildPackage(kStub, {{"readme.txt", TextBytes(kReadme)},
                                                         {"tiny.dat", TextBytes(content)}})
                                 .bytes;
                         },
                         0,
                         "",
                         {{"readme.txt", kReadme}, {"tiny.dat", content}},
                         0,
                         0,
                         0});
    }

    // Names that are not a bare file name: refused before anything of them is written, after
    // form.txt, the first member walked, was installed.
    // Each with the name as the message shows it: controls as '?', at most 32 characters.
    struct Refused {
        const char* label;
        std::string field;
        std::string shown;
    };
    const std::vector<Refused> refused = {
        {"DotDot", "..", ".."},
        {"Dot", ".", "."},
        {"DotDotSlash", "../up.txt", "../up.txt"},
        {"DotDotBackslash", "..\\up.txt", "..\\up.txt"},
        {"Slash", "sub/x.txt", "sub/x.txt"},
        {"LeadingBackslash", "\\root.txt", "\\root.txt"},
        {"BackslashInside", "sub\\file.txt", "sub\\file.txt"},
        {"AbsoluteHost", "/etc/trawlix", "/etc/trawlix"},
        {"Colon", "a:b", "a:b"},
        {"DriveRelative", "C:up.txt", "C:up.txt"},
        {"DriveAbsolute", "C:\\up.txt", "C:\\up.txt"},
        {"StreamName", "readme.txt:hidden", "readme.txt:hidden"},
        {"DeviceCon", "CON", "CON"},
        {"DeviceConLower", "con", "con"},
        {"DeviceNulExtension", "nul.txt", "nul.txt"},
        {"DeviceCom1", "COM1", "COM1"},
        {"DeviceCom1Lower", "com1", "com1"},
        {"DeviceLptExtension", "lpt9.log", "lpt9.log"},
        {"DeviceAuxBlank", "AUX .dat", "AUX .dat"},
        {"TrailingDot", "name.", "name."},
        {"TrailingBlank", "name ", "name "},
        {"Tab", "tab\tname", "tab?name"},
        {"Escape", "esc\x1b[2Jname", "esc?[2Jname"},
        {"Delete", "del\x7fname", "del?name"},
        {"Empty", "", ""},
        {"Angle", "a<b>", "a<b>"},
        {"Pipe", "a|b", "a|b"},
        {"Wildcards", "a?*", "a?*"},
        {"QuestionMark", "what?.txt", "what?.txt"},
        {"Quote", "a\"b", "a\"b"},
        {"ThirtyTwoWithoutNul", std::string(32, 'n'), std::string(32, 'n')},
    };
    for (const Refused& r : refused)
        cases.push_back({std::string("NameRefused") + r.label,
                         WithMiddleName(r.field),
                         1,
                         Creating(r.shown),
                         {{"form.txt", kForm}},
                         0,
                         1,
                         1});
    // The name on disk is the name in the machine's code page (1252 here) as UTF-8.
    const std::vector<std::tuple<std::string, std::string, std::string>> accepted = {
        {"ThirtyOneWithNul", std::string(31, 'n'), std::string(31, 'n')},
        {"GarbageAfterNul", std::string("ok.txt\0junk after", 17), "ok.txt"},
        {"LeadingDot", ".profile", ".profile"},
        {"DotsInside", "...a", "...a"},
        {"DeviceLikeStem", "CONFIG.SYS", "CONFIG.SYS"},
        {"EightBit", "na\xefve.txt", "na\xc3\xafve.txt"},
    };
    for (const auto& [label, field, name] : accepted) {
        cases.push_back({"NameAccepted" + label,
                         WithMiddleName(field),
                         0,
                         "",
                         {{"readme.txt", kReadme}, {name, kLicense}, {"form.txt", kForm}},
                         0,
                         0,
                         0});
    }

    // Two members whose names differ only in letter case are one file on Windows: the second
    // walked replaces the first and keeps the name the file was made with.
    cases.push_back({"NamesDifferingInCase",
                     [] {
                         return BuildPackage(kStub, {{"readme.txt", TextBytes(kReadme)},
                                                     {"Form.txt", TextBytes("first")},
                                                     {"FORM.TXT", TextBytes("second")}})
                             .bytes;
                     },
                     0,
                     "",
                     {{"readme.txt", kReadme}, {"FORM.TXT", "first"}},
                     0,
                     1,
                     0});
    // Large members around a failing one, which fails only at its end: the one before it keeps
    // its file, the one after it, written ahead of its turn meanwhile, never gets one and
    // leaves nothing beside it.
    const Bytes kLargeBefore = Noise(3 << 19), kLargeAfter = Noise(5 << 18);
    cases.push_back(
        {"LargeMembersAroundAFailingOne",
         [=] {
             TestPackage package = BuildPackage(kStub, {{"after.bin", kLargeAfter},
                                                        {"bad.bin", Noise(3 << 19)},
                                                        {"before.bin", kLargeBefore}});
             PackageEntry bad = package.Record(2);
             package.bytes[bad.offset + bad.compressedLength - 1] ^= 1;
             package.FixCrc();
             return package.bytes;
         },
         1,
         Decompressing("bad.bin"),
         {{"before.bin", std::string(kLargeBefore.begin(), kLargeBefore.end())}, {"bad.bin", ""}},
         0,
         1,
         1});
    // A marker planted in stored data, with a good deflate stream behind it, looks like a point:
    // the piece before it ends inside a stored block, so the split is refused and the member,
    // sound as a whole, is inflated in order and installs.
    const Bytes kStored = WithAForgedPoint(Noise((8 << 20) + 999), 6 << 20);
    cases.push_back(
        {"SplitMemberWithAForgedPointInStoredDataInstalls",
         [=] {
             return BuildPackage(kStub, {{"stored.bin", kStored,
                                          FlushedStream(kStored, kStored.size(), Z_NO_FLUSH, 0)}})
                 .bytes;
         },
         0,
         "",
         {{"stored.bin", std::string(kStored.begin(), kStored.end())}},
         0,
         0,
         0});
    // Short members go through the queue in runs: one failing in the middle of a run still ends
    // the install with its message, those walked before it whole, it empty and none after it.
    {
        std::vector<TestMember> members;
        Files before;
        for (int i = 39; i >= 0; --i) {
            std::string name = "m" + std::to_string(100 + i) + ".txt";
            std::string text = "short member " + std::to_string(i) + "\r\n";
            members.push_back({name, TextBytes(text)});
            if (i < 20)
                before[name] = text;
        }
        before["m120.txt"] = "";
        cases.push_back({"ShortMembersAroundAFailingOne",
                         [=] {
                             TestPackage package = BuildPackage(kStub, members);
                             PackageEntry bad = package.Record(20);
                             package.bytes[bad.offset + bad.compressedLength - 1] ^= 1;
                             package.FixCrc();
                             return package.bytes;
                         },
                         1, Decompressing("m120.txt"), before, 0, 1, 1});
    }
    for (auto more : {ChangedByteCases, OneMemberCases, ReservedCodeCases, SignedCases})
        for (const HostileCase& c : more())
            cases.push_back(c);
    return cases;
}

Files AsText(const std::map<std::string, Bytes>& files) {
    Files text;
    for (const auto& [name, bytes] : files)
        text[name] = std::string(bytes.begin(), bytes.end());
    return text;
}

class HostilePackage : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePackage, EndsAsItShouldAndTouchesNothingElse) {
    const HostileCase& c = GetParam();
    if (c.signing && !SigningUnavailable().empty())
        GTEST_SKIP() << SigningUnavailable();
    Sandbox sandbox;
    Bytes installer = c.make();

    RunResult run = sandbox.Install(installer);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.messages, c.message.empty() ? "" : Shown(c.message));
    EXPECT_EQ(AsText(sandbox.InstalledFiles()), c.files);
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");

    struct {
        const char* command;
        std::vector<std::string> args;
        int expected;
    } packer[] = {
        {"list", {"list", sandbox.installerPath()}, c.list},
        {"verify", {"verify", sandbox.installerPath()}, c.verify},
        {"extract", {"extract", sandbox.installerPath(), "-d", sandbox.extractDir()}, c.extract}};
    for (const auto& step : packer) {
        CommandResult result = sandbox.Pack(step.args);
        EXPECT_EQ(result.exitCode, step.expected) << step.command << ":\n" << result.errors;
        EXPECT_FALSE(HasSanitizerReport(result.errors)) << step.command << ":\n" << result.errors;
        // A bad package is always told on stderr, naming the installer or the file written.
        if (result.exitCode != 0) {
            EXPECT_TRUE(result.errors.find(sandbox.installerPath()) != std::string::npos ||
                        result.errors.find(sandbox.extractDir()) != std::string::npos)
                << step.command << ":\n"
                << result.errors;
        }
    }
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePackage, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return info.param.name;
                         });

// What another user, or a careless earlier run, left in the install directory under the name of
// license.txt, the second member walked; outside is a directory beside the install directory.
struct EntryOnDisk {
    std::string name;
    std::function<void(const std::string& entry, const std::string& outside)> make;
    bool replaced; // the member's file takes its place; else the run ends at it, leaving it alone
};

std::vector<EntryOnDisk> EntriesOnDisk() {
    return {
        {"LinkToMissingFile",
         [](const std::string& entry, const std::string& outside) {
             ASSERT_EQ(symlink((outside + "/missing.txt").c_str(), entry.c_str()), 0);
         },
         true},
        {"LinkToFifo",
         [](const std::string& entry, const std::string& outside) {
             ASSERT_TRUE(mkfifo((outside + "/fifo").c_str(), 0644) == 0 || errno == EEXIST);
             ASSERT_EQ(symlink((outside + "/fifo").c_str(), entry.c_str()), 0);
         },
         true},
        {"LinkToFile",
         [](const std::string& entry, const std::string& outside) {
             WriteBytes(outside + "/keep.txt", TextBytes("someone else's file"));
             ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), entry.c_str()), 0);
         },
         true},
        {"LinkToDirectory",
         [](const std::string& entry, const std::string& outside) {
             ASSERT_EQ(symlink(outside.c_str(), entry.c_str()), 0);
         },
         true},
        {"HardLinkToFile",
         [](const std::string& entry, const std::string& outside) {
             WriteBytes(outside + "/keep.txt", TextBytes("someone else's file"));
             ASSERT_EQ(link((outside + "/keep.txt").c_str(), entry.c_str()), 0);
         },
         true},
        {"Fifo",
         [](const std::string& entry, const std::string&) {
             ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
         },
         false},
    };
}

void PrintTo(const EntryOnDisk& c, std::ostream* out) {
    *out << c.name;
}

class EntryInTheWay : public ::testing::TestWithParam<EntryOnDisk> {};

// Nothing is written through a link or into anything but a regular file: a link is replaced as
// a file is, a FIFO would never be opened, and what lies outside stays as it was.
TEST_P(EntryInTheWay, IsReplacedOrRefusedAndNothingOutsideChanges) {
    const EntryOnDisk& c = GetParam();
    Sandbox sandbox;
    std::string outside = sandbox.root() + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(sandbox.extractDir().c_str(), 0755), 0);
    c.make(sandbox.installHostDir() + "/license.txt", outside);
    c.make(sandbox.extractDir() + "/license.txt", outside);
    sandbox.UnexpectedChanges();

    RunResult run = sandbox.Install(Base().bytes);
    EXPECT_EQ(run.exitCode, c.replaced ? 0 : 1);
    EXPECT_EQ(run.messages, c.replaced ? "" : Shown(Creating("license.txt")));
    const Files kFormOnly = {{"form.txt", kForm}};
    EXPECT_EQ(AsText(sandbox.InstalledFiles()), c.replaced ? kAllThree : kFormOnly);
    CommandResult extract =
        sandbox.Pack({"extract", sandbox.installerPath(), "-d", sandbox.extractDir()});
    EXPECT_EQ(extract.exitCode, c.replaced ? 0 : 1) << extract.errors;
    for (const std::string& dir : {sandbox.installHostDir(), sandbox.extractDir()}) {
        struct stat info;
        ASSERT_EQ(lstat((dir + "/license.txt").c_str(), &info), 0);
        EXPECT_EQ(S_ISREG(info.st_mode), c.replaced) << dir;
        if (c.replaced && S_ISREG(info.st_mode)) {
            EXPECT_EQ(info.st_nlink, 1u) << dir;
            EXPECT_TRUE(ReadBytes(dir + "/license.txt") == TextBytes(kLicense)) << dir;
        }
    }
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, EntryInTheWay, ::testing::ValuesIn(EntriesOnDisk()),
                         [](const ::testing::TestParamInfo<EntryOnDisk>& info) {
                             return info.param.name;
                         });

// Two installers replacing the same files at once: both complete, and each file ends as one of
// the two runs' whole copies of it, with nothing of either left beside it.
TEST(ConcurrentInstallers, EachFileEndsAsOneRunsWholeCopy) {
    const int kMembers = 600;
    std::vector<TestMember> first, second;
    Sandbox sandbox;
    for (int i = 0; i < kMembers; ++i) {
        char name[16];
        snprintf(name, sizeof name, "m%03d.dat", i);
        size_t size = 1000 + size_t(i % 7) * 3000;
        first.push_back({name, Bytes(size, 'a')});
        second.push_back({name, Bytes(size + 1, 'b')});
        WriteBytes(sandbox.installHostDir() + "/" + name, TextBytes("an older copy"));
    }
    sandbox.UnexpectedChanges();

    std::vector<RunResult> runs = sandbox.InstallAtOnce(
        {BuildPackage(kStub, first).bytes, BuildPackage(kStub, second).bytes});
    for (const RunResult& run : runs) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.messages, "");
    }
    std::map<std::string, Bytes> files = sandbox.InstalledFiles();
    EXPECT_EQ(files.size(), size_t(kMembers));
    int wrong = 0;
    for (int i = 0; i < kMembers; ++i)
        wrong += files[first[i].name] != first[i].data && files[first[i].name] != second[i].data;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");
}

// A run killed while it replaced a file left its copy beside it; the next run that replaces a
// file there removes it, and leaves alone the copy of a run that is still going.
TEST(KilledRunsCopies, AreRemovedByTheNextRunThatReplacesAFile) {
    Sandbox sandbox;
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    auto copyOf = [](long process, unsigned count) {
        char name[kDraftNameLength + 1];
        FormatDraftName((unsigned long)process, count, name);
        return std::string(name);
    };
    const std::string killed = copyOf(ended, 3);
    const std::string running = copyOf(getpid(), 0);
    WriteBytes(sandbox.installHostDir() + "/" + killed, TextBytes("half a member"));
    WriteBytes(sandbox.installHostDir() + "/" + running, TextBytes("a member being written"));
    WriteBytes(sandbox.installHostDir() + "/readme.txt", TextBytes("an older copy"));

    RunResult run = sandbox.Install(Base().bytes);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, "");
    Files expected = kAllThree;
    expected[running] = "a member being written";
    EXPECT_EQ(AsText(sandbox.InstalledFiles()), expected);
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");
}

// Every region boundary of the base package, and one byte either side of each, inside the file.
std::vector<size_t> CutPoints(const TestPackage& package) {
    std::set<size_t> boundaries = {0, kStub.size(), package.bytes.size() - kTrailerSize,
                                   package.bytes.size() - 4};
    for (size_t i = 0; i < package.recordAt.size(); ++i) {
        boundaries.insert(package.recordAt[i]);
        PackageEntry entry = package.Record(i);
        boundaries.insert(size_t(entry.offset) + entry.compressedLength);
    }
    std::set<size_t> cuts;
    for (size_t boundary : boundaries)
        for (size_t cut : {boundary - 1, boundary, boundary + 1})
            if (cut < package.bytes.size())
                cuts.insert(cut);
    return std::vector<size_t>(cuts.begin(), cuts.end());
}

// Cut as it was, the file fails the check and nothing is written; cut and given a right CRC-32
// again, whatever the walk then meets ends in one of the installer's messages, never a crash,
// and never anything written outside the install directory.
TEST(TruncatedPackage, AtEveryRegionBoundaryEndsWithAMessage) {
    TestPackage package = Base();
    const std::vector<std::string> kEnds = {Shown(kDamaged), "Install error: " + Creating(""),
                                            "Install error: " + Decompressing("")};
    for (size_t cut : CutPoints(package)) {
        for (bool fixCrc : {false, true}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + (fixCrc ? ", CRC-32 made right" : ""));
            Bytes bytes(package.bytes.begin(), package.bytes.begin() + long(cut));
            if (fixCrc && cut >= 4)
                WriteLE32(&bytes[cut - 4], uint32_t(crc32(0, bytes.data(), uInt(cut - 4))));
            Sandbox sandbox;
            RunResult run = sandbox.Install(bytes);
            if (!fixCrc || cut < 4) {
                EXPECT_EQ(run.exitCode, 0);
                EXPECT_EQ(run.messages, Shown(kDamaged));
                EXPECT_TRUE(sandbox.InstalledFiles().empty());
            } else if (run.exitCode == 0) {
                // The walk met a record of offset 0 in what was left: a clean end.
                EXPECT_EQ(run.messages, "");
            } else {
                EXPECT_EQ(run.exitCode, 1);
                bool known = false;
                for (const std::string& end : kEnds)
                    known = known || run.messages.compare(0, end.size(), end) == 0;
                EXPECT_TRUE(known) << run.messages;
                EXPECT_EQ(run.messages.find("Install error: ", 1), std::string::npos)
                    << "more than one message: " << run.messages;
            }
            EXPECT_EQ(sandbox.UnexpectedChanges(), "");
            // Only verify must find fault with every cut; list and extract may find a clean end.
            CommandResult verify = sandbox.Pack({"verify", sandbox.installerPath()});
            EXPECT_EQ(verify.exitCode, 1) << verify.errors;
            for (const CommandResult& result :
                 {verify, sandbox.Pack({"list", sandbox.installerPath()}),
                  sandbox.Pack({"extract", sandbox.installerPath(), "-d", sandbox.extractDir()})}) {
                EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.errors;
                EXPECT_FALSE(HasSanitizerReport(result.errors)) << result.errors;
            }
            EXPECT_EQ(sandbox.UnexpectedChanges(), "");
        }
    }
}

// A member of 50 MB of zeros packs at more than 1,000:1 and installs whole; the same stream
// behind lengths that lie is refused with its message and the member's file left empty.
TEST(DeflateBomb, RealOneInstallsAndLyingLengthsAreRefused) {
    const size_t kZeros = 50u << 20;
    Bytes zeros(kZeros, 0);
    TestPackage real =
        BuildPackage(kStub, {{"readme.txt", TextBytes(kReadme)}, {"zeros.bin", zeros}});
    ASSERT_GT(uint64_t(real.Record(2).uncompressedLength), 1000u * real.Record(2).compressedLength);
    TestPackage small =
        BuildPackage(kStub, {{"readme.txt", TextBytes(kReadme)}, {"zeros.bin", Bytes(1024, 0)}});

    struct {
        const char* name;
        const TestPackage* package;
        uint64_t claimed;
        bool installs;
    } cases[] = {
        {"the true length", &real, kZeros, true},
        {"one byte more", &real, kZeros + 1, false},
        {"one byte less", &real, kZeros - 1, false},
        {"far less", &real, 1000, false},
        {"twice as much", &real, 2 * kZeros, false},
        {"the largest length", &real, 0xFFFFFFFFu, false},
        {"2,000:1 of a small stream", &small, 2000 * small.Record(2).compressedLength, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPackage package = *c.package;
        PackageEntry entry = package.Record(2);
        entry.uncompressedLength = uint32_t(c.claimed);
        package.SetRecord(2, entry);
        package.FixCrc();

        Sandbox sandbox;
        RunResult run = sandbox.Install(package.bytes);
        std::map<std::string, Bytes> files = sandbox.InstalledFiles();
        if (c.installs) {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.messages, "");
            EXPECT_TRUE(files["zeros.bin"] == zeros);
            EXPECT_EQ(files.size(), 2u);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.messages, Shown(Decompressing("zeros.bin")));
            ASSERT_EQ(files.size(), 1u);
            EXPECT_TRUE(files["zeros.bin"].empty());
        }
        EXPECT_EQ(sandbox.UnexpectedChanges(), "");
        CommandResult verify = sandbox.Pack({"verify", sandbox.installerPath()});
        EXPECT_EQ(verify.exitCode, c.installs ? 0 : 1) << verify.errors;
        CommandResult extract =
            sandbox.Pack({"extract", sandbox.installerPath(), "-d", sandbox.extractDir()});
        EXPECT_EQ(extract.exitCode, c.installs ? 0 : 1) << extract.errors;
        EXPECT_FALSE(HasSanitizerReport(verify.errors + extract.errors));
        EXPECT_EQ(sandbox.UnexpectedChanges(), "");
    }
}

// A file of 4 GiB and more: a CRC-32 over its first bytes alone must not pass for the whole file.
// The file is sparse, so it costs no disk; a check that read it would cost 4 GiB of memory.
TEST(HugePackage, FourGibAndMoreFailsTheCheck) {
    TestPackage package = Base();
    size_t covered = package.bytes.size() - 4;
    Sandbox sandbox;
    FILE* file = fopen(sandbox.installerPath().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(package.bytes.data(), covered, 1, file), 1u);
    // Covered length 2^32 + covered: a 32-bit length of it is the covered length of the base.
    unsigned char crc[4];
    WriteLE32(crc, uint32_t(crc32(0, package.bytes.data(), uInt(covered))));
    ASSERT_EQ(fseeko(file, off_t(1) << 32, SEEK_CUR), 0);
    ASSERT_EQ(fwrite(crc, 4, 1, file), 1u);
    ASSERT_EQ(fclose(file), 0);
    sandbox.UnexpectedChanges();

    RunResult run = sandbox.InstallAsWritten();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, Shown(kDamaged));
    EXPECT_TRUE(sandbox.InstalledFiles().empty());
    EXPECT_EQ(sandbox.UnexpectedChanges(), "");
}

} // namespace
