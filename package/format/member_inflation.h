// The one inflation of a member, shared by the installer and the packer: a member's stream must be
// one complete zlib stream that inflates to exactly its length, the verdict uncompress gives with
// room for one byte more than that length.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class InflateVerdict {
    kExact,       // one complete stream of exactly the length
    kNoInflater,  // zlib's inflate could not start
    kTooLong,     // more than the length came out
    kDamaged,     // the stream is not valid zlib data
    kCutShort,    // the stream ends before its end
    kWrongLength, // a complete stream of fewer bytes than the length
    kRefused,     // the sink refused a piece
};

struct InflateResult {
    InflateVerdict verdict;
    uint64_t produced;       // bytes inflated, up to the piece that showed the stream too long
    const char* zlibMessage; // zlib's own word for kDamaged, or null
};

// Receives each piece as it comes, in the piece buffer; false stops the inflation (kRefused).
typedef bool (*PieceSink)(void* context, const unsigned char* data, size_t size);

// Inflates the stream's streamLength bytes into piece (pieceSize bytes, reused for each piece),
// giving every piece that keeps the total within length to sink (which may be null). With a piece
// of length + 1 bytes and no sink the member ends up whole in piece, in one call to inflate.
InflateResult InflateExactly(const unsigned char* stream, uint32_t streamLength, uint32_t length,
                             unsigned char* piece, size_t pieceSize, PieceSink sink, void* context);
