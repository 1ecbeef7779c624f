// Reproducible data for compression tests, from a seed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tests/support/package_builder.h"

// Bytes no deflate can shrink.
Bytes Random(size_t size, uint32_t seed);

// Text-like bytes, words of a small vocabulary: deflate finds matches at every distance.
Bytes Words(size_t size, uint32_t seed);
