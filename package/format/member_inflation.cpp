#include "package/format/member_inflation.h"

// Streams are read from read-only views of the package.
#define ZLIB_CONST
#include <zlib.h>

InflateResult InflateExactly(const unsigned char* stream, uint32_t streamLength, uint32_t length,
                             unsigned char* piece, size_t pieceSize, PieceSink sink,
                             void* context) {
    InflateResult result = {InflateVerdict::kExact, 0, nullptr};
    z_stream inflater = {};
    if (inflateInit(&inflater) != Z_OK) {
        result.verdict = InflateVerdict::kNoInflater;
        return result;
    }
    inflater.next_in = stream;
    inflater.avail_in = streamLength;
    int status;
    do {
        inflater.next_out = piece;
        inflater.avail_out = uInt(pieceSize);
        status = inflate(&inflater, Z_NO_FLUSH);
        size_t produced = pieceSize - inflater.avail_out;
        result.produced += produced;
        if (result.produced > length) {
            result.verdict = InflateVerdict::kTooLong;
            break;
        }
        if (produced > 0 && sink != nullptr && !sink(context, piece, produced)) {
            result.verdict = InflateVerdict::kRefused;
            break;
        }
    } while (status == Z_OK);
    if (result.verdict == InflateVerdict::kExact) {
        if (status == Z_DATA_ERROR) {
            result.verdict = InflateVerdict::kDamaged;
            result.zlibMessage = inflater.msg != nullptr ? inflater.msg : "bad data";
        } else if (status != Z_STREAM_END) {
            result.verdict = InflateVerdict::kCutShort;
        } else if (result.produced != length) {
            result.verdict = InflateVerdict::kWrongLength;
        }
    }
    inflateEnd(&inflater);
    return result;
}
