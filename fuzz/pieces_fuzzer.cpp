// Differential: a stream inflated in pieces on several threads against the same stream inflated
// in order. Wherever the pieces are accepted, inflating in order must give exactly those bytes
// and accept the stream too; where they are not, the installer inflates in order and so gives
// its verdict. The input is one byte choosing the piece size (256 bytes to 32 KiB, so that small
// streams split), four bytes of the length claimed (little-endian, under 4 MiB), then the stream.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <zlib.h>

#include "package/extraction/chunked_inflation.h"
#include "package/format/member_inflation.h"
#include "tests/support/placed_pieces.h"

namespace {

typedef std::vector<unsigned char> Bytes;

bool Collect(void* context, const unsigned char* data, size_t size) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), data, data + size);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    size_t pieceBytes = size_t(256) << (data[0] % 8);
    uint32_t length = (uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                       uint32_t(data[4]) << 24) %
                      (4u << 20);
    const unsigned char* stream = data + 5;
    uint32_t streamLength = uint32_t(size - 5);

    PlacedPieces pieces;
    uint32_t crc = 0;
    PiecesResult split =
        InflateInPieces(stream, streamLength, length, pieceBytes, pieces.Output(), &crc);
    Bytes inOrder;
    Bytes piece(64 << 10);
    InflateResult result =
        InflateExactly(stream, streamLength, length, piece.data(), piece.size(), Collect, &inOrder);

    if (pieces.stray)
        abort(); // a write past the length, before the size, or over bytes written
    if (split == PiecesResult::kNotSplit && pieces.sized)
        abort(); // a split not tried was given the output
    if (split == PiecesResult::kExact &&
        (result.verdict != InflateVerdict::kExact || !pieces.Whole() || pieces.bytes != inOrder))
        abort(); // accepted in pieces what in order refuses, or other bytes
    if (split == PiecesResult::kExact &&
        crc != uint32_t(crc32(0, inOrder.data(), uInt(inOrder.size()))))
        abort(); // the helpers' CRC-32 is not the bytes'
    return 0;
}
