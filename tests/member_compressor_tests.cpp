#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "package/format/flush_points.h"
#include "tests/support/sample_bytes.h"
#include "tools/member_compressor.h"

namespace {

Bytes Repeated(const Bytes& period, size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = period[i % period.size()];
    return bytes;
}

// zlib's own one-call compression with the packer's settings.
Bytes OneShot(const Bytes& data) {
    z_stream stream = {};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, uLong(data.size())));
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The installer's own check: one uncompress call into exactly the member's length.
::testing::AssertionResult InflatesTo(const Bytes& stream, const Bytes& data) {
    if (stream.size() < 2 || stream[0] != 0x78 || stream[1] != 0xDA)
        return ::testing::AssertionFailure() << "the stream does not begin 0x78 0xDA";
    Bytes out(data.size() + 1);
    uLongf produced = uLongf(out.size());
    int result = uncompress(out.data(), &produced, stream.data(), uLong(stream.size()));
    if (result != Z_OK)
        return ::testing::AssertionFailure() << "uncompress gave " << result;
    out.resize(produced);
    if (out != data)
        return ::testing::AssertionFailure()
               << "inflated to " << produced << " bytes, not the " << data.size() << " given";
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* name;
    Bytes data;
};

std::vector<Case> Cases() {
    return {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"exactly one block", Words(kBlockSize, 1)},
        {"one block and one byte", Words(kBlockSize + 1, 2)},
        {"many blocks, last one short", Words(5 * kBlockSize + 12345, 3)},
        {"incompressible", Random(3 * kBlockSize + 7, 4)},
        {"all zeros", Bytes(4 * kBlockSize, 0)},
        {"a short period", Repeated(Random(1000, 5), 3 * kBlockSize + 999)},
    };
}

TEST(CompressMember, EveryStreamInflatesToExactlyItsInput) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(InflatesTo(CompressMember(c.data.data(), c.data.size()), c.data));
    }
}

TEST(CompressMember, SmallerThanABlockIsZlibsOneCallStream) {
    for (size_t size : {size_t(0), size_t(1), size_t(40000), kBlockSize}) {
        Bytes data = Words(size, 6);
        EXPECT_EQ(CompressMember(data.data(), data.size()), OneShot(data)) << size << " bytes";
    }
}

// Each block must see the 32 KiB before it: a 16 KiB random period repeats across every block
// boundary, and a block compressed without that window would cost the period again.
TEST(CompressMember, BlocksSeeTheWindowBeforeThem) {
    Bytes data = Repeated(Random(16384, 7), 6 * kBlockSize);
    Bytes blocked = CompressMember(data.data(), data.size());
    Bytes whole = OneShot(data);
    EXPECT_TRUE(InflatesTo(blocked, data));
    EXPECT_LT(blocked.size(), whole.size() + 64 * BlockCount(data.size()));
}

TEST(CompressMember, BlocksCanBeCompressedInAnyOrder) {
    Bytes data = Words(4 * kBlockSize + 100, 8);
    std::vector<CompressedBlock> blocks(BlockCount(data.size()));
    for (size_t i = blocks.size(); i-- > 0;)
        blocks[i] = CompressBlock(data.data(), data.size(), i);
    EXPECT_EQ(JoinBlocks(blocks, data.size()), CompressMember(data.data(), data.size()));
}

// Every kBlocksPerPoint-th block starts without the window before it, so the installer can start
// a piece there; the blocks around it still see theirs and refer back across their start.
TEST(CompressMember, StartsAPointEveryFewMiB) {
    Bytes data = Words(2 * kBlocksPerPoint * kBlockSize + 12345, 10);
    std::vector<CompressedBlock> blocks(BlockCount(data.size()));
    std::vector<size_t> blockAt = {sizeof kZlibHeader};
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = CompressBlock(data.data(), data.size(), i);
        blockAt.push_back(blockAt.back() + blocks[i].deflate.size());
    }
    Bytes stream = JoinBlocks(blocks, data.size());
    EXPECT_TRUE(InflatesTo(stream, data));
    PieceInflater inflater;
    ASSERT_TRUE(StartPieceInflater(&inflater));
    Bytes scratch(kDeflateWindow);
    for (size_t block :
         {kBlocksPerPoint - 1, kBlocksPerPoint, kBlocksPerPoint + 1, 2 * kBlocksPerPoint}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(StartsWithoutHistory(&inflater, stream.data(), blockAt[block], stream.size(),
                                       scratch.data()),
                  block % kBlocksPerPoint == 0);
    }
    EXPECT_EQ(FindPoint(&inflater, stream.data(), stream.size(), blockAt[1], stream.size(), 96,
                        scratch.data()),
              blockAt[kBlocksPerPoint]);
    EndPieceInflater(&inflater);
}

TEST(CompressMemberSmallest, EveryStreamInflatesToExactlyItsInput) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(InflatesTo(CompressMemberSmallest(c.data.data(), c.data.size()), c.data));
    }
}

// The mode exists for this: ordinary files come out smaller than at zlib's highest level.
TEST(CompressMemberSmallest, SmallerThanZlibOnText) {
    Bytes data = Words(2 * kBlockSize, 9);
    EXPECT_LT(CompressMemberSmallest(data.data(), data.size()).size(), OneShot(data).size());
}

} // namespace
