// Compression of one package member into one zlib stream (RFC 1950 over RFC 1951).
#pragma once

#include <stddef.h>

#include <vector>

// The zlib stream of data at the highest level, 32 KiB window, no dictionary: it begins with the
// bytes 0x78 0xDA and is the same for the same input on every run.
std::vector<unsigned char> CompressMember(const unsigned char* data, size_t size);
