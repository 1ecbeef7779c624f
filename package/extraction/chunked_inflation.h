// One large member inflated on several threads: its stream is split at points where nothing after
// refers back before (flush_points.h), the pieces inflate at once, each into a buffer of its own,
// and reach the sink in order. The verdict stays zlib's: a piece is accepted only where the one
// before it ends exactly at its start, in a new block on a byte boundary; one whose matches reach
// before its start, or that ends anywhere else, fails the split; the whole member's Adler-32 is
// checked from the pieces'. The member is then inflated in order instead (InflateExactly).
//
// Memory: one member at a time in the process is split, into at most kMostPieces pieces; each of
// up to eight threads, and no more than the member has regions of pieceBytes (so their buffers
// never add up to more than its length), holds one buffer of pieceBytes (4 MiB for the installer)
// and a raw inflater. A piece that gives more than its buffer holds hands it on full and waits for
// its turn to go on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "package/extraction/member_file.h"
#include "package/format/member_inflation.h"

// Output aimed at for each piece: the packer's spacing of its points.
constexpr size_t kPieceBytes = size_t(4) << 20;
constexpr size_t kMostPieces = 1024;

enum class PiecesResult {
    kExact,    // the stream inflates in order to exactly these bytes, which the sink got in order
    kNotSplit, // no split was tried (no points, too short, no threads, or another member split)
    kFailed,   // the split was not accepted, after the sink may have got some of the bytes
};

// Inflates the stream of streamLength bytes that must give exactly length bytes, in pieces of
// about pieceBytes, passing the bytes to sink in order.
PiecesResult InflateInPieces(const unsigned char* stream, uint32_t streamLength, uint32_t length,
                             size_t pieceBytes, PieceSink sink, void* context);

// Inflates a member into a draft begun for outputPath: in pieces where it can, otherwise in order
// into piece (pieceSize bytes), a split that fails starting a new draft. Ends the draft; true when
// the stream inflated to exactly length bytes.
bool InflateMemberIntoDraft(const char* outputPath, const unsigned char* stream,
                            uint32_t streamLength, uint32_t length, unsigned char* piece,
                            size_t pieceSize, MemberDraft* draft);
