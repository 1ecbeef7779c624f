// A split member's output kept in memory, as the helpers write it: sized once, then each range
// written once, from several threads at once; anything else is noted as stray.
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "package/extraction/chunked_inflation.h"

struct PlacedPieces {
    std::mutex lock;
    bool sized = false;
    std::vector<unsigned char> bytes;
    std::vector<bool> written;
    // A write before the size, past the length or over bytes written already.
    bool stray = false;
    bool refuseSize = false;
    bool refuseWrites = false;

    PieceOutput Output() { return PieceOutput{Size, Write, this}; }
    // Sized, and every byte written.
    bool Whole() const {
        for (bool byte : written)
            if (!byte)
                return false;
        return sized;
    }

private:
    static bool Size(void* context, uint64_t length) {
        PlacedPieces& placed = *static_cast<PlacedPieces*>(context);
        std::lock_guard<std::mutex> hold(placed.lock);
        placed.stray = placed.stray || placed.sized;
        placed.sized = !placed.refuseSize;
        placed.bytes.assign(size_t(length), 0);
        placed.written.assign(size_t(length), false);
        return placed.sized;
    }
    static bool Write(void* context, uint64_t offset, const unsigned char* data, size_t size) {
        PlacedPieces& placed = *static_cast<PlacedPieces*>(context);
        std::lock_guard<std::mutex> hold(placed.lock);
        if (!placed.sized || offset > placed.bytes.size() || size > placed.bytes.size() - offset) {
            placed.stray = true;
            return false;
        }
        for (size_t i = 0; i < size; ++i) {
            placed.stray = placed.stray || placed.written[offset + i];
            placed.written[offset + i] = true;
            placed.bytes[offset + i] = data[i];
        }
        return !placed.refuseWrites;
    }
};
