#include "tools/member_compressor.h"

#include <stdexcept>

#include <zlib.h>

std::vector<unsigned char> CompressMember(const unsigned char* data, size_t size) {
    z_stream stream = {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start zlib's deflate");
    std::vector<unsigned char> out(deflateBound(&stream, uLong(size)));
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib's deflate did not finish");
    return out;
}
