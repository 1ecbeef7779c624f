// Host times as Windows counts them: a FILETIME is 100 ns units since 1601-01-01 UTC.
#pragma once

#include "posix/internal_header.h"

#include <stdint.h>
#include <time.h>

constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ULL;
// The Unix epoch, 1970-01-01 UTC, as a FILETIME.
constexpr uint64_t kUnixEpochAsFileTime = 11644473600ULL * kFileTimeUnitsPerSecond;

inline uint64_t FileTimeOf(const timespec& time) {
    return kUnixEpochAsFileTime + uint64_t(time.tv_sec) * kFileTimeUnitsPerSecond +
           uint64_t(time.tv_nsec) / 100;
}

// Whole Unix seconds of a FILETIME; 0 for any time before 1970.
inline uint64_t UnixSecondsOf(uint64_t fileTime) {
    return fileTime > kUnixEpochAsFileTime
               ? (fileTime - kUnixEpochAsFileTime) / kFileTimeUnitsPerSecond
               : 0;
}

inline uint64_t FileTimeNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeOf(now);
}
