// Where the package lies in an installer file, and its CRC-32 check.
//
// An unsigned installer is the package alone: the CRC-32 covers every byte but the last four.
// Code signing (Authenticode: signtool, osslsigncode) makes it a PE image followed by a signature:
//
//            +---------------------------+
//            | package, as packed        |  CRC-32 over it, with the stub's CheckSum and
//   its end  +---------------------------+  certificate-table entry counted as zero
//            | 0-7 zero bytes            |  aligning what follows to 8
//            +---------------------------+ <- entry 4 of the PE data directory: offset, size
//            | certificate table         |
//       size +---------------------------+
//
// Signing also rewrites those two fields of the stub's PE header; the packer writes both as zero,
// so the check counts them as zero wherever a signature is or was.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The stub's PE header fields that signing rewrites, in a file that is a PE image with a
// certificate-table entry in its data directory.
struct SignatureFields {
    bool found = false;
    uint64_t checkSumAt = 0;
    uint64_t certificateEntryAt = 0; // offset then size, u32 each
    uint32_t certificateOffset = 0;
    uint32_t certificateSize = 0;
};

SignatureFields FindSignatureFields(const unsigned char* file, uint64_t size);

struct PackageSpan {
    // The byte after the trailer's CRC-32; when the check fails, the start of the signature or
    // the end of the file.
    uint64_t end = 0;
    // The stored and the computed CRC-32; when the check fails, those of the package that ends
    // right before the signature (or at the end of an unsigned file).
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;
    uint32_t signatureSize = 0;    // the certificate table's, 0 in an unsigned file
    const char* problem = nullptr; // why the file can't hold a package, when the check fails
};

// zlib's CRC-32, start value 0, of length bytes at data.
typedef unsigned long (*Crc32Of)(const unsigned char* data, size_t length);
unsigned long PlainCrc32(const unsigned char* data, size_t length);

// Finds the package in the size bytes at file and checks its CRC-32, reading each covered byte
// once; crcOf takes the CRC-32 of the long stretches. True when a package whose CRC-32 matches was
// found; false otherwise, with problem set when the file's layout (its size, its certificate
// table) already rules one out.
bool FindPackage(const unsigned char* file, uint64_t size, PackageSpan* span,
                 Crc32Of crcOf = PlainCrc32);
