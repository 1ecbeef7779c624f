#include "tests/support/sample_bytes.h"

#include <string.h>

Bytes Random(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = (unsigned char)(seed >> 24);
    }
    return bytes;
}

Bytes Words(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"spider ", "web ", "crawl ", "index\n", "link ",
                                         "page ",   "url ", "fetch ", "robots ", "queue\n"};
    Bytes bytes;
    bytes.reserve(size + 8);
    while (bytes.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        const char* word = kWords[(seed >> 16) % 10];
        bytes.insert(bytes.end(), word, word + strlen(word));
    }
    bytes.resize(size);
    return bytes;
}
