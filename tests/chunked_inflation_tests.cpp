// A member inflated in pieces on several threads must give what inflating it in order gives, byte
// for byte and verdict for verdict; only a stream proved sound piece by piece is taken so.
#include <gtest/gtest.h>

#include <string.h>

#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "package/extraction/chunked_inflation.h"
#include "package/format/member_inflation.h"
#include "tests/support/placed_pieces.h"
#include "tests/support/sample_bytes.h"
#include "tests/support/split_stream.h"

namespace {

// Small pieces keep the streams small; the points are placed to match.
constexpr size_t kPiece = 64 << 10;

bool Collect(void* context, const unsigned char* data, size_t size) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), data, data + size);
    return true;
}

struct Inflated {
    InflateVerdict verdict;
    Bytes bytes;
};

Inflated InOrder(const Bytes& stream, uint32_t length) {
    Inflated in = {InflateVerdict::kExact, {}};
    Bytes piece(size_t(length) + 1);
    in.verdict = InflateExactly(stream.data(), uint32_t(stream.size()), length, piece.data(),
                                piece.size(), Collect, &in.bytes)
                     .verdict;
    return in;
}

struct Case {
    const char* name;
    Bytes stream;
    uint32_t length;
    PiecesResult split;     // what the split comes to
    InflateVerdict inOrder; // and the verdict in order, which the installer then keeps
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

Bytes WithTrailerByteFlipped(Bytes stream) {
    stream.back() ^= 1;
    return stream;
}

Bytes CutBy(Bytes stream, size_t bytes) {
    stream.resize(stream.size() - bytes);
    return stream;
}

// Stored (level 0) data of random bytes with a marker and a good deflate stream of its own planted
// inside: the piece before it ends inside a stored block, where no piece may end.
Bytes ForgedPointInStoredData(Bytes* data) {
    Bytes inner = FlushedStream(Bytes(3 * kPiece, 0), 3 * kPiece, Z_NO_FLUSH);
    *data = Random(6 * kPiece, 3);
    const unsigned char marker[] = {0, 0, 0xFF, 0xFF};
    size_t at = 2 * kPiece + 1000;
    memcpy(&(*data)[at], marker, 4);
    // The raw deflate data of inner, without its header and Adler-32.
    std::copy(inner.begin() + 2, inner.end() - 4, data->begin() + at + 4);
    return FlushedStream(*data, data->size(), Z_NO_FLUSH, 0);
}

std::vector<Case> Cases() {
    Bytes words = Words(20 * kPiece + 777, 1);
    uint32_t length = uint32_t(words.size());
    Bytes points = FlushedStream(words, kPiece, Z_FULL_FLUSH);
    Bytes random = Random(8 * kPiece + 5, 2);
    Bytes forgedData;
    Bytes forged = ForgedPointInStoredData(&forgedData);
    using P = PiecesResult;
    using V = InflateVerdict;
    return {
        {"a point every piece", points, length, P::kExact, V::kExact},
        {"a point every third piece", FlushedStream(words, 3 * kPiece, Z_FULL_FLUSH), length,
         P::kExact, V::kExact},
        // Every marker is tried and refused: the data after each one refer back before it.
        {"sync flushes only", FlushedStream(words, 8192, Z_SYNC_FLUSH), length, P::kNotSplit,
         V::kExact},
        // Stored blocks after sync flushes refer to nothing: any marker is a sound point.
        {"incompressible, sync flushes", FlushedStream(random, 5000, Z_SYNC_FLUSH),
         uint32_t(random.size()), P::kExact, V::kExact},
        {"one deflate call", FlushedStream(words, words.size(), Z_NO_FLUSH), length, P::kNotSplit,
         V::kExact},
        {"a forged point inside stored data", forged, uint32_t(forgedData.size()), P::kFailed,
         V::kExact},
        {"the Adler-32 wrong", WithTrailerByteFlipped(points), length, P::kFailed, V::kDamaged},
        {"cut short in the trailer", CutBy(points, 2), length, P::kFailed, V::kCutShort},
        {"cut short in the last piece", CutBy(points, 300), length, P::kFailed, V::kCutShort},
        {"claims a byte more", points, length + 1, P::kFailed, V::kWrongLength},
        {"claims a byte less", points, length - 1, P::kFailed, V::kTooLong},
        {"too short to split",
         FlushedStream(Bytes(words.begin(), words.begin() + kPiece), kPiece / 4, Z_FULL_FLUSH),
         uint32_t(kPiece), P::kNotSplit, V::kExact},
    };
}

class Pieces : public ::testing::TestWithParam<Case> {};

TEST_P(Pieces, GiveWhatInflatingInOrderGives) {
    const Case& c = GetParam();
    Inflated inOrder = InOrder(c.stream, c.length);
    EXPECT_EQ(inOrder.verdict, c.inOrder);
    PlacedPieces pieces;
    uint32_t crc = 0;
    PiecesResult split = InflateInPieces(c.stream.data(), uint32_t(c.stream.size()), c.length,
                                         kPiece, pieces.Output(), &crc);
    EXPECT_EQ(int(split), int(c.split));
    if (split == PiecesResult::kExact) {
        EXPECT_EQ(inOrder.verdict, InflateVerdict::kExact);
        EXPECT_TRUE(pieces.Whole());
        EXPECT_TRUE(pieces.bytes == inOrder.bytes) << "the pieces gave other bytes";
        EXPECT_EQ(crc, uint32_t(crc32(0, inOrder.bytes.data(), uInt(inOrder.bytes.size()))));
    }
    if (split == PiecesResult::kNotSplit) {
        EXPECT_FALSE(pieces.sized);
    }
    // Whatever the pieces got to, they wrote only within the length, each byte once.
    EXPECT_FALSE(pieces.stray);
}

INSTANTIATE_TEST_SUITE_P(Table, Pieces, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return name;
                         });

// A piece larger than its buffer hands it on full and goes on in its turn: here the points are
// four pieces apart.
TEST(PiecesLargerThanTheirBuffer, StillComeOutWholeAndInOrder) {
    Bytes words = Words(16 * kPiece, 4);
    Bytes stream = FlushedStream(words, 4 * kPiece, Z_FULL_FLUSH);
    PlacedPieces pieces;
    EXPECT_EQ(int(InflateInPieces(stream.data(), uint32_t(stream.size()), uint32_t(words.size()),
                                  kPiece, pieces.Output(), nullptr)),
              int(PiecesResult::kExact));
    EXPECT_TRUE(pieces.Whole());
    EXPECT_FALSE(pieces.stray);
    EXPECT_TRUE(pieces.bytes == words);
}

// An output that can't be sized leaves the member to inflate in order with nothing written; one
// that refuses a write ends the split as a failure, which inflating in order then reports.
TEST(PiecesRefused, LeaveTheMemberToInflateInOrder) {
    Bytes words = Words(8 * kPiece, 5);
    Bytes stream = FlushedStream(words, kPiece, Z_FULL_FLUSH);
    PlacedPieces unsized;
    unsized.refuseSize = true;
    EXPECT_EQ(int(InflateInPieces(stream.data(), uint32_t(stream.size()), uint32_t(words.size()),
                                  kPiece, unsized.Output(), nullptr)),
              int(PiecesResult::kNotSplit));
    EXPECT_FALSE(unsized.stray) << "a piece was written without the size";
    PlacedPieces refusing;
    refusing.refuseWrites = true;
    EXPECT_EQ(int(InflateInPieces(stream.data(), uint32_t(stream.size()), uint32_t(words.size()),
                                  kPiece, refusing.Output(), nullptr)),
              int(PiecesResult::kFailed));
}

// Two members split at once: each one's output waits, on its first piece, until the other's has
// come too (or its call has ended), so a second split turned away shows as kNotSplit.
TEST(MembersSplitAtOnce, EachGetsItsOwnBytes) {
    if (std::thread::hardware_concurrency() < 4)
        GTEST_SKIP() << "fewer than four processors: one split at a time";
    struct Member {
        Bytes words;
        Bytes stream;
        PlacedPieces pieces;
        PiecesResult split;
        bool arrived = false;
        bool ended = false;
    };
    Member members[2];
    std::mutex lock;
    std::condition_variable changed;
    for (uint32_t i = 0; i < 2; ++i) {
        // Two regions each, so that neither split takes more than two helpers.
        members[i].words = Words(2 * kPiece + 99 * i, 10 + i);
        members[i].stream = FlushedStream(members[i].words, kPiece / 2, Z_FULL_FLUSH);
    }
    struct Context {
        Member* self;
        Member* other;
        std::mutex* lock;
        std::condition_variable* changed;
    };
    auto size = [](void* context, uint64_t length) {
        PieceOutput own = static_cast<Context*>(context)->self->pieces.Output();
        return own.size(own.context, length);
    };
    auto write = [](void* context, uint64_t offset, const unsigned char* data, size_t size) {
        Context& c = *static_cast<Context*>(context);
        {
            std::unique_lock<std::mutex> hold(*c.lock);
            c.self->arrived = true;
            c.changed->notify_all();
            c.changed->wait(hold, [&] { return c.other->arrived || c.other->ended; });
        }
        PieceOutput own = c.self->pieces.Output();
        return own.write(own.context, offset, data, size);
    };
    auto inflate = [&](int i) {
        Context context = {&members[i], &members[1 - i], &lock, &changed};
        Member& m = members[i];
        m.split =
            InflateInPieces(m.stream.data(), uint32_t(m.stream.size()), uint32_t(m.words.size()),
                            kPiece, PieceOutput{size, write, &context}, nullptr);
        std::lock_guard<std::mutex> hold(lock);
        m.ended = true;
        changed.notify_all();
    };
    std::thread first(inflate, 0);
    std::thread second(inflate, 1);
    first.join();
    second.join();
    for (const Member& m : members) {
        EXPECT_EQ(int(m.split), int(PiecesResult::kExact));
        EXPECT_TRUE(m.pieces.Whole());
        EXPECT_TRUE(m.pieces.bytes == m.words);
    }
}

// More members than the helpers serve at once: the ones turned away are left to inflate in
// order, the others give exactly their own bytes, however the helpers went between them.
TEST(MembersSplitAtOnce, MoreThanTheHelpersServe) {
    constexpr int kMembers = 8;
    std::vector<Bytes> words(kMembers);
    std::vector<Bytes> streams(kMembers);
    std::vector<PlacedPieces> pieces(kMembers);
    std::vector<PiecesResult> splits(kMembers);
    std::vector<uint32_t> crcs(kMembers);
    for (int i = 0; i < kMembers; ++i) {
        words[i] = Words(6 * kPiece + 1000 * i, 20 + i);
        streams[i] = FlushedStream(words[i], kPiece * (1 + i % 2), Z_FULL_FLUSH);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kMembers; ++i)
        threads.emplace_back([&, i] {
            splits[i] =
                InflateInPieces(streams[i].data(), uint32_t(streams[i].size()),
                                uint32_t(words[i].size()), kPiece, pieces[i].Output(), &crcs[i]);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kMembers; ++i) {
        EXPECT_FALSE(pieces[i].stray) << "member " << i;
        if (splits[i] == PiecesResult::kExact) {
            EXPECT_TRUE(pieces[i].Whole()) << "member " << i;
            EXPECT_TRUE(pieces[i].bytes == words[i]) << "member " << i;
            EXPECT_EQ(crcs[i], uint32_t(crc32(0, words[i].data(), uInt(words[i].size()))));
        } else {
            EXPECT_EQ(int(splits[i]), int(PiecesResult::kNotSplit)) << "member " << i;
            EXPECT_FALSE(pieces[i].sized);
        }
    }
}

} // namespace
