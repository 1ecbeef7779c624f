#include "tools/member_compressor.h"

#include <string.h>

#include <algorithm>
#include <stdexcept>

#include <libdeflate.h>
#include <zlib.h>

size_t BlockCount(size_t size) {
    return size == 0 ? 1 : (size + kBlockSize - 1) / kBlockSize;
}

size_t PrimedSize(size_t start) {
    return start % (kBlocksPerPoint * kBlockSize) == 0 ? 0 : std::min(kWindowSize, start);
}

CompressedBlock CompressBlock(const unsigned char* data, size_t size, size_t index) {
    size_t start = index * kBlockSize;
    size_t length = std::min(kBlockSize, size - start);
    return CompressBlockAt(data + start, length, PrimedSize(start), start + length == size);
}

CompressedBlock CompressBlockAt(const unsigned char* input, size_t length, size_t primedSize,
                                bool last) {
    z_stream stream = {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start zlib's deflate");
    if (primedSize > 0)
        deflateSetDictionary(&stream, input - primedSize, uInt(primedSize));
    CompressedBlock block;
    // A sync flush adds at most an empty stored block and a partial byte to the bound.
    block.deflate.resize(deflateBound(&stream, uLong(length)) + 16);
    stream.next_in = const_cast<unsigned char*>(input);
    stream.avail_in = uInt(length);
    stream.next_out = block.deflate.data();
    stream.avail_out = uInt(block.deflate.size());
    int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    bool complete = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    block.deflate.resize(stream.total_out);
    deflateEnd(&stream);
    if (!complete)
        throw std::runtime_error("zlib's deflate did not finish a block");
    block.adler = adler32_z(1, input, length);
    return block;
}

void WriteAdlerTrailer(unsigned long adler, unsigned char out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = (unsigned char)(adler >> (24 - 8 * i));
}

std::vector<unsigned char> JoinBlocks(const std::vector<CompressedBlock>& blocks, size_t size) {
    size_t total = sizeof kZlibHeader + 4;
    for (const CompressedBlock& block : blocks)
        total += block.deflate.size();
    std::vector<unsigned char> stream(total);
    unsigned char* out = stream.data();
    memcpy(out, kZlibHeader, sizeof kZlibHeader);
    out += sizeof kZlibHeader;
    uLong adler = 1;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const CompressedBlock& block = blocks[i];
        if (!block.deflate.empty())
            memcpy(out, block.deflate.data(), block.deflate.size());
        out += block.deflate.size();
        size_t length = std::min(kBlockSize, size - i * kBlockSize);
        adler = i == 0 ? block.adler : adler32_combine(adler, block.adler, z_off_t(length));
    }
    WriteAdlerTrailer(adler, out);
    return stream;
}

std::vector<unsigned char> CompressMember(const unsigned char* data, size_t size) {
    std::vector<CompressedBlock> blocks;
    for (size_t i = 0; i < BlockCount(size); ++i)
        blocks.push_back(CompressBlock(data, size, i));
    return JoinBlocks(blocks, size);
}

std::vector<unsigned char> CompressMemberSmallest(const unsigned char* data, size_t size) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
    if (compressor == nullptr)
        throw std::runtime_error("cannot start libdeflate's compressor");
    std::vector<unsigned char> stream(libdeflate_zlib_compress_bound(compressor, size));
    size_t written = libdeflate_zlib_compress(compressor, data, size, stream.data(), stream.size());
    libdeflate_free_compressor(compressor);
    if (written == 0)
        throw std::runtime_error("libdeflate's compressor found no room for its output");
    stream.resize(written);
    return stream;
}
