// Points where a zlib stream may be split and its pieces inflated apart: after a sync flush's
// empty stored block (00 00 FF FF, ending on a byte boundary), a new deflate block whose data
// refer to nothing before it. The stream itself says nothing of which markers are such points, so
// each one found is only a guess, tried here and proved only by the pieces on either side of it.
#pragma once

#include <stddef.h>

#include <zlib.h>

// The farthest a deflate match reaches back.
constexpr size_t kDeflateWindow = 32768;

// Whether stream begins with a zlib header that names deflate, a window zlib accepts and no preset
// dictionary: the deflate data then start at byte 2 as they would after any such header.
bool HasPlainZlibHeader(const unsigned char* stream, size_t streamLength);

// Where the first marker that ends in [from, to) ends, or 0 when none does.
size_t NextMarkerEnd(const unsigned char* stream, size_t from, size_t to);

// A raw inflater (no zlib wrapper, a 32 KiB window), reset for each try and each piece.
struct PieceInflater {
    z_stream stream;
    bool started;
};
bool StartPieceInflater(PieceInflater* inflater);
void EndPieceInflater(PieceInflater* inflater);

// Whether the deflate data from stream[at] up to streamLength inflate with no history for their
// first kDeflateWindow bytes (or to their end): then no match of theirs, there or later, reaches
// back before at. scratch holds kDeflateWindow bytes.
bool StartsWithoutHistory(PieceInflater* inflater, const unsigned char* stream, size_t at,
                          size_t streamLength, unsigned char* scratch);

// The first point in [from, to) that StartsWithoutHistory accepts, trying at most tries markers;
// 0 when there is none.
size_t FindPoint(PieceInflater* inflater, const unsigned char* stream, size_t streamLength,
                 size_t from, size_t to, int tries, unsigned char* scratch);
