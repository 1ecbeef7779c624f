// One large member inflated on several threads: its stream is split at points where nothing after
// refers back before (flush_points.h), the pieces inflate at once, each into a buffer of its own,
// and each helper writes its piece's bytes where they belong in the member as soon as the pieces
// before it have ended, so the member's bytes reach their file on several threads too. The
// verdict stays zlib's: a piece is accepted only where the one before it ends exactly at its
// start, in a new block on a byte boundary; one whose matches reach before its start, or that
// ends anywhere else, fails the split; the whole member's Adler-32 is checked from the pieces'.
// The member is then inflated in order instead (InflateExactly).
//
// Memory: several members may be split at once, all served by one pool of helpers, at most
// sixteen and no more than the processors. A helper holds one buffer of pieceBytes (4 MiB for the
// installer) only while it works on a piece, and a split is served by no more helpers than it has
// regions of pieceBytes, so the process holds at most sixteen buffers and a member never more
// than its length. A piece that gives more than its buffer holds writes it out full and goes on once
// the pieces before it have ended, where its place is known.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "package/extraction/member_file.h"
#include "package/format/member_inflation.h"

// Output aimed at for each piece: the packer's spacing of its points.
constexpr size_t kPieceBytes = size_t(4) << 20;
constexpr size_t kMostPieces = 1024;

enum class PiecesResult {
    kExact,    // the stream inflates in order to exactly these bytes, which the output got whole
    kNotSplit, // no split was tried and nothing reached the output (no points, too short, no
               // helpers, they serve enough splits, or the output could not be sized)
    kFailed,   // the split was not accepted, after the output may have got some of the bytes
};

// Where a split member's bytes go. size is called once, before any write, with the member's
// length; write then gets each range of [0, length) once, on the helpers, several at once. Either
// returning false fails the split (kNotSplit when size did).
struct PieceOutput {
    bool (*size)(void* context, uint64_t length);
    bool (*write)(void* context, uint64_t offset, const unsigned char* data, size_t size);
    void* context;
};

// Inflates the stream of streamLength bytes that must give exactly length bytes, in pieces of
// about pieceBytes, into output; on kExact, *crc (unless null) gets their CRC-32, taken on the
// helpers.
PiecesResult InflateInPieces(const unsigned char* stream, uint32_t streamLength, uint32_t length,
                             size_t pieceBytes, const PieceOutput& output, uint32_t* crc);

// Inflates a member into a draft begun for outputPath: in pieces where it can, otherwise in order
// into piece (pieceSize bytes), a split that fails starting a new draft. Ends the draft; true when
// the stream inflated to exactly length bytes.
bool InflateMemberIntoDraft(const char* outputPath, const unsigned char* stream,
                            uint32_t streamLength, uint32_t length, unsigned char* piece,
                            size_t pieceSize, MemberDraft* draft);
