#include "package/format/flush_points.h"

#include <string.h>

bool HasPlainZlibHeader(const unsigned char* stream, size_t streamLength) {
    if (streamLength < 2)
        return false;
    unsigned cmf = stream[0];
    unsigned flg = stream[1];
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

size_t NextMarkerEnd(const unsigned char* stream, size_t from, size_t to) {
    // The marker's third byte is looked for, 0xFF being rarer in deflate data than 0x00; the
    // earliest a marker can end is after the header and the marker itself.
    for (size_t at = (from > 6 ? from : 6) - 2; at + 2 < to; ++at) {
        const void* found = memchr(stream + at, 0xFF, to - 2 - at);
        if (found == nullptr)
            return 0;
        at = size_t(static_cast<const unsigned char*>(found) - stream);
        if (stream[at + 1] == 0xFF && stream[at - 1] == 0 && stream[at - 2] == 0)
            return at + 2;
    }
    return 0;
}

bool StartPieceInflater(PieceInflater* inflater) {
    memset(&inflater->stream, 0, sizeof inflater->stream);
    inflater->started = inflateInit2(&inflater->stream, -15) == Z_OK;
    return inflater->started;
}

void EndPieceInflater(PieceInflater* inflater) {
    if (inflater->started)
        inflateEnd(&inflater->stream);
    inflater->started = false;
}

bool StartsWithoutHistory(PieceInflater* inflater, const unsigned char* stream, size_t at,
                          size_t streamLength, unsigned char* scratch) {
    z_stream& z = inflater->stream;
    if (inflateReset(&z) != Z_OK)
        return false;
    z.next_in = const_cast<unsigned char*>(stream + at);
    z.avail_in = uInt(streamLength - at);
    z.next_out = scratch;
    z.avail_out = uInt(kDeflateWindow);
    int status;
    do
        status = inflate(&z, Z_NO_FLUSH);
    while (status == Z_OK && z.avail_out > 0 && z.avail_in > 0);
    return status == Z_STREAM_END || (status == Z_OK && z.avail_out == 0);
}

size_t FindPoint(PieceInflater* inflater, const unsigned char* stream, size_t streamLength,
                 size_t from, size_t to, int tries, unsigned char* scratch) {
    for (size_t at = from; tries > 0 && (at = NextMarkerEnd(stream, at, to)) != 0; ++at, --tries)
        if (StartsWithoutHistory(inflater, stream, at, streamLength, scratch))
            return at;
    return 0;
}
