#pragma once

#include <stddef.h>
#include <stdint.h>

// zlib's CRC-32 (start value 0) of length bytes at data, the value one crc32 call over them
// gives: taken in 1 MiB slices on up to eight threads and joined in order with crc32_combine.
// Where no thread can be started the calling thread takes every slice.
unsigned long ThreadedCrc32(const unsigned char* data, size_t length);
