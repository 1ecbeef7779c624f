#include "tests/support/split_stream.h"

#include <string.h>

#include <stdexcept>

#include <zlib.h>

Bytes FlushedStream(const Bytes& data, size_t every, int flush, int level) {
    z_stream stream = {};
    if (deflateInit2(&stream, level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    Bytes out(deflateBound(&stream, uLong(data.size())) + 16 * (data.size() / every + 1));
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    size_t at = 0;
    int status;
    do {
        size_t run = std::min(every, data.size() - at);
        stream.next_in = const_cast<unsigned char*>(data.data() + at);
        stream.avail_in = uInt(run);
        at += run;
        status = deflate(&stream, at == data.size() ? Z_FINISH : flush);
    } while (status == Z_OK && at < data.size());
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    out.resize(stream.total_out);
    return out;
}
