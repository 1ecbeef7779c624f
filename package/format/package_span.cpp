#include "package/format/package_span.h"

#include <string.h>

#include <zlib.h>

#include "package/format/package_format.h"

namespace {

constexpr uint64_t kPeOffsetAt = 0x3C;
constexpr uint64_t kCoffHeaderSize = 20;
constexpr uint64_t kOptionalHeaderSizeAt = 16; // in the COFF header
constexpr uint64_t kCheckSumAt = 64;           // in the optional header, PE32 and PE32+ alike
constexpr uint64_t kCertificateDirectory = 4;
// WIN_CERTIFICATE: dwLength, wRevision, wCertificateType, then the certificate itself.
constexpr uint64_t kCertificateHeaderSize = 8;
constexpr uint64_t kSignatureAlignment = 8;

// Where the optional header keeps NumberOfRvaAndSizes, the data directory following it; 0 for a
// magic that is neither PE32 nor PE32+.
uint64_t DirectoryCountAt(uint16_t magic) {
    return magic == 0x10b ? 92 : magic == 0x20b ? 108 : 0;
}

// Why the certificate table that fields point at is not one a signer appends, or null.
const char* CertificateTableProblem(const unsigned char* file, uint64_t size,
                                    const SignatureFields& fields) {
    uint64_t offset = fields.certificateOffset;
    if (offset > size || fields.certificateSize != size - offset)
        return "the certificate table (PE data directory entry 4) does not end at the end of the "
               "file";
    if (fields.certificateSize < kCertificateHeaderSize)
        return "the certificate table is shorter than its 8-byte header";
    uint32_t firstLength = ReadLE32(file + offset);
    if (firstLength < kCertificateHeaderSize || firstLength > fields.certificateSize)
        return "the certificate table's first certificate does not fit in it";
    return nullptr;
}

// The one pass over file[0, length), the bytes every place the package may end covers: their
// CRC-32 as they are and as the packer wrote them, the fields signing rewrites counted as zero.
// Each stretch between the fields is read once; the two results are joined from the same pieces.
void CoveredCrc(const unsigned char* file, uint64_t length, const SignatureFields* fields,
                Crc32Of crcOf, uLong* asIs, uLong* asPacked) {
    if (fields == nullptr) {
        *asIs = *asPacked = crcOf(file, size_t(length));
        return;
    }
    static const unsigned char kZeros[8] = {};
    uint64_t checkSum = fields->checkSumAt, entry = fields->certificateEntryAt;
    uLong head = crcOf(file, size_t(checkSum));
    uLong plain = crc32_z(head, file + checkSum, 4);
    uLong packed = crc32_z(head, kZeros, 4);
    uint64_t middleLength = entry - (checkSum + 4);
    uLong middle = crcOf(file + checkSum + 4, size_t(middleLength));
    plain = crc32_z(crc32_combine(plain, middle, z_off_t(middleLength)), file + entry, 8);
    packed = crc32_z(crc32_combine(packed, middle, z_off_t(middleLength)), kZeros, 8);
    uint64_t restLength = length - (entry + 8);
    uLong rest = crcOf(file + entry + 8, size_t(restLength));
    *asIs = crc32_combine(plain, rest, z_off_t(restLength));
    *asPacked = crc32_combine(packed, rest, z_off_t(restLength));
}

} // namespace

unsigned long PlainCrc32(const unsigned char* data, size_t length) {
    return crc32_z(0, data, length);
}

SignatureFields FindSignatureFields(const unsigned char* file, uint64_t size) {
    SignatureFields fields;
    if (size < kPeOffsetAt + 4 || file[0] != 'M' || file[1] != 'Z')
        return fields;
    uint64_t pe = ReadLE32(file + kPeOffsetAt);
    uint64_t optional = pe + 4 + kCoffHeaderSize;
    if (optional + 2 > size || memcmp(file + pe, "PE\0\0", 4) != 0)
        return fields;
    uint64_t countAt = DirectoryCountAt(ReadLE16(file + optional));
    uint64_t entryAt = countAt + 4 + 8 * kCertificateDirectory;
    if (countAt == 0 || ReadLE16(file + pe + 4 + kOptionalHeaderSizeAt) < entryAt + 8 ||
        optional + entryAt + 8 > size ||
        ReadLE32(file + optional + countAt) <= kCertificateDirectory)
        return fields;
    fields.found = true;
    fields.checkSumAt = optional + kCheckSumAt;
    fields.certificateEntryAt = optional + entryAt;
    fields.certificateOffset = ReadLE32(file + fields.certificateEntryAt);
    fields.certificateSize = ReadLE32(file + fields.certificateEntryAt + 4);
    return fields;
}

bool FindPackage(const unsigned char* file, uint64_t size, PackageSpan* span, Crc32Of crcOf) {
    *span = PackageSpan();
    span->end = size;
    if (size < 4) {
        span->problem = "the file is shorter than its 4-byte CRC-32";
        return false;
    }
    if (size > kMaxFileSize) {
        span->problem = "the file is 2 GiB or larger";
        return false;
    }
    SignatureFields fields = FindSignatureFields(file, size);
    bool isSigned = fields.found && (fields.certificateOffset != 0 || fields.certificateSize != 0);
    uint64_t signatureStart = size;
    if (isSigned) {
        span->problem = CertificateTableProblem(file, size, fields);
        if (span->problem != nullptr)
            return false;
        signatureStart = fields.certificateOffset;
        span->signatureSize = fields.certificateSize;
    }
    // A signer pads the package with zeros to align the table; removing the signature may leave
    // them. The package ends at most that many bytes before the table, or before the file's end.
    uint64_t longestPadding = 0;
    if (fields.found && signatureStart % kSignatureAlignment == 0 && signatureStart >= 4)
        longestPadding = signatureStart - 4 < kSignatureAlignment - 1 ? signatureStart - 4
                                                                      : kSignatureAlignment - 1;
    uint64_t shared = signatureStart < longestPadding + 4 ? 0 : signatureStart - longestPadding - 4;
    bool countsFields = fields.found && fields.certificateEntryAt + 8 <= shared;
    if (isSigned && !countsFields) {
        span->problem = "the signed file is too short to hold a package";
        return false;
    }
    span->end = signatureStart;
    uLong asIs, asPacked;
    CoveredCrc(file, shared, countsFields ? &fields : nullptr, crcOf, &asIs, &asPacked);
    for (uint64_t padding = 0; padding <= longestPadding; ++padding) {
        uint64_t end = signatureStart - padding;
        if (padding > 0 && file[end] != 0)
            break;
        uint64_t covered = end - 4;
        uint32_t stored = ReadLE32(file + covered);
        uint32_t plain = uint32_t(crc32_z(asIs, file + shared, size_t(covered - shared)));
        uint32_t packed = uint32_t(crc32_z(asPacked, file + shared, size_t(covered - shared)));
        // An unsigned file is checked as it is first, so installers packed before the CheckSum
        // was written as zero keep passing.
        bool matches = (!isSigned && plain == stored) || (countsFields && packed == stored);
        if (padding == 0 || matches) {
            span->storedCrc = stored;
            span->computedCrc = isSigned || (matches && plain != stored) ? packed : plain;
        }
        if (matches) {
            span->end = end;
            return true;
        }
    }
    return false;
}
