// Compression of one package member into one zlib stream (RFC 1950 over RFC 1951).
//
// A large member is cut into blocks of kBlockSize bytes that compress independently, so that they
// can run on different threads, yet join into one stream: each block is raw deflate primed with
// the 32 KiB in front of it as its dictionary and ends on a byte boundary (a sync flush), only the
// last one ends the stream, and the blocks' Adler-32 values combine into the stream's. Every
// kBlocksPerPoint-th block is not primed, so nothing after its start refers back before it: the
// installer can inflate the stretches between such points on several threads. The blocks are fixed
// by the data alone, so the stream is the same for any number of threads.
#pragma once

#include <stddef.h>

#include <vector>

// Measured on 300 MB of shared libraries, executables, headers and text: against one deflate
// call per member, 1 MiB blocks come out 0.002 % larger, 128 KiB 0.10 % and 64 KiB 0.35 %
// smaller (each block starts fresh code tables). A member of up to one block is that one call.
constexpr size_t kBlockSize = size_t(64) << 10;

struct CompressedBlock {
    std::vector<unsigned char> deflate; // raw deflate data, ending on a byte boundary
    unsigned long adler = 1;            // Adler-32 of the block's input
};

// CMF 0x78: deflate with a 32 KiB window; FLG 0xDA: highest level, no dictionary, check bits.
constexpr unsigned char kZlibHeader[2] = {0x78, 0xDA};
// How much of the data before a block primes it.
constexpr size_t kWindowSize = 32768;
// A block that starts a point is not primed: one every 4 MiB of a member, enough pieces for eight
// threads in a member of 32 MiB, and, each block starting without the 32 KiB before it, a cost of
// a few bytes in 4 MiB.
constexpr size_t kBlocksPerPoint = 64;

// How much of the data before the block that starts at start primes it.
size_t PrimedSize(size_t start);

// How many blocks a member of size bytes has; an empty member still has one.
size_t BlockCount(size_t size);

// Compresses one block, length bytes at input, at zlib's highest level, with the primedSize
// bytes before it (at most kWindowSize) as its dictionary; the last block of a member ends the
// deflate data, any other ends on a byte boundary.
CompressedBlock CompressBlockAt(const unsigned char* input, size_t length, size_t primedSize,
                                bool last);

// Compresses block index of the member data[0, size) at zlib's highest level.
CompressedBlock CompressBlock(const unsigned char* data, size_t size, size_t index);

// The four bytes that end a zlib stream: the Adler-32 of what it inflates to, big-endian.
void WriteAdlerTrailer(unsigned long adler, unsigned char out[4]);

// The zlib stream made of all the member's blocks, in order: it begins 0x78 0xDA (32 KiB window,
// highest level, no preset dictionary) and ends with the member's Adler-32.
std::vector<unsigned char> JoinBlocks(const std::vector<CompressedBlock>& blocks, size_t size);

// All of the above on the calling thread.
std::vector<unsigned char> CompressMember(const unsigned char* data, size_t size);

// The stronger, slower mode: libdeflate's highest level over the whole member at once, still one
// standard zlib stream beginning 0x78 0xDA.
std::vector<unsigned char> CompressMemberSmallest(const unsigned char* data, size_t size);
