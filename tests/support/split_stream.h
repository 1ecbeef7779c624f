// zlib streams with points where nothing after refers back before (full flushes), as the packer
// writes every 4 MiB, made with zlib's own deflate so that tests can place them anywhere.
#pragma once

#include <stddef.h>

#include <vector>

#include "tests/support/package_builder.h"

// data deflated at level into one zlib stream, flushed with flush (Z_FULL_FLUSH, or Z_SYNC_FLUSH
// for a marker after which the data may still refer back) after each run of every bytes.
Bytes FlushedStream(const Bytes& data, size_t every, int flush, int level = 9);
