#include "package/extraction/chunked_inflation.h"

#include <stdlib.h>

#include "common/windows_api.h"
#include "package/format/flush_points.h"

namespace {

constexpr DWORD kMostHelpers = 8;
// A split pays while each has about two helpers; a member beyond that inflates in order on its
// own thread, which is as fast as a share of helpers that other splits keep busy.
constexpr DWORD kHelpersPerSplit = 2;
constexpr size_t kMostSplits = kMostHelpers / kHelpersPerSplit;
// A point is every 64 blocks of the packer's; a few more markers are tried for the stray ones
// that literal data may hold.
constexpr int kTriesPerRegion = 96;

enum class Stage {
    kWaiting,   // no helper has it yet
    kInflating, // its helper fills its buffer
    kFull,      // its buffer is full and the piece goes on once the buffer is written
    kDone,      // inflated to its end, which was where it should be
    kFailed,    // not accepted
    kTaken,     // its buffer was written and is its helper's again
};

struct Piece {
    size_t start;
    size_t end;
    DWORD helper;
    Stage stage;
    unsigned char* buffer;
    size_t filled;
    uint32_t filledCrc; // the CRC-32 of what the buffer holds
    uint64_t produced;
    uLong adler;
    size_t trailerAt; // for the last piece: where the Adler-32 lies
};

struct Split {
    bool active;
    CONDITION_VARIABLE coordinator; // the member's thread waits here
    const unsigned char* stream;
    size_t streamLength;
    uint64_t length;
    size_t pieceBytes;
    size_t regions;
    size_t nextRegion;
    size_t regionsDone;
    size_t found[kMostPieces]; // the point found in each region, or 0
    bool piecesReady;
    size_t pieces;
    size_t nextPiece;
    Piece piece[kMostPieces];
    bool stop;
    DWORD busy;     // helpers on one of its regions or pieces
    DWORD mostBusy; // no more than its regions, so its buffers never come to more than its length
};

// The helpers and their buffers are the process's, shared by every member split at once; kept
// in static storage so that a helper never touches a caller's stack.
struct Pool {
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE work;                     // idle helpers wait here
    CONDITION_VARIABLE helperWake[kMostHelpers]; // a helper waits here for its piece's turn
    DWORD helpers;                               // started and running
    DWORD mostHelpers;
    DWORD started; // numbers handed out to helpers
    size_t activeSplits;
    Split split[kMostSplits];
} pool;

CRITICAL_SECTION* PoolLock() {
    static CRITICAL_SECTION* lock = [] {
        InitializeCriticalSection(&pool.lock);
        InitializeConditionVariable(&pool.work);
        for (CONDITION_VARIABLE& wake : pool.helperWake)
            InitializeConditionVariable(&wake);
        for (Split& split : pool.split)
            InitializeConditionVariable(&split.coordinator);
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        pool.mostHelpers =
            system.dwNumberOfProcessors < kMostHelpers ? system.dwNumberOfProcessors : kMostHelpers;
        return &pool.lock;
    }();
    return lock;
}

// Each helper waits for its piece on a variable of its own, the idle ones on one they share.
void WakeHelpers() {
    for (DWORD i = 0; i < kMostHelpers; ++i) {
        WakeConditionVariable(&pool.helperWake[i]);
        WakeConditionVariable(&pool.work);
    }
}

void SetStage(Split& split, Piece& piece, Stage stage) {
    piece.stage = stage;
    WakeConditionVariable(&split.coordinator);
}

// Waits, with the lock, until the coordinator has written the piece's buffer; false on a stop.
bool WaitUntilTaken(Split& split, Piece& piece) {
    while (!split.stop && piece.stage != Stage::kTaken)
        SleepConditionVariableCS(&pool.helperWake[piece.helper], &pool.lock, INFINITE);
    return !split.stop;
}

// Whether the raw inflater stopped with all of its input read exactly at a block's start on a
// byte boundary, not in the final block: where a fresh inflater would start the next piece.
bool AtBlockStart(const z_stream& z) {
    return z.avail_in == 0 && z.data_type == 128;
}

// Inflates piece number of split into buffer (the split's pieceBytes), entered and left with the
// lock.
void InflatePiece(Split& split, size_t number, PieceInflater* inflater, unsigned char* buffer) {
    Piece& piece = split.piece[number];
    piece.buffer = buffer;
    piece.stage = Stage::kInflating;
    bool last = number + 1 == split.pieces;
    size_t bytes = split.pieceBytes;
    LeaveCriticalSection(&pool.lock);
    z_stream& z = inflater->stream;
    bool good = buffer != nullptr && inflateReset(&z) == Z_OK;
    z.next_in = const_cast<unsigned char*>(split.stream + piece.start);
    z.avail_in = uInt(piece.end - piece.start);
    uLong adler = adler32(0, nullptr, 0);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t produced = 0;
    size_t filled = 0;
    while (good) {
        z.next_out = buffer + filled;
        z.avail_out = uInt(bytes - filled);
        int status = inflate(&z, Z_NO_FLUSH);
        size_t came = bytes - filled - z.avail_out;
        // Both taken while the bytes are in the cache: the member's thread then only writes.
        adler = adler32_z(adler, buffer + filled, came);
        crc = crc32_z(crc, buffer + filled, came);
        filled += came;
        produced += came;
        if (produced > split.length ||
            (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END)) {
            good = false;
        } else if (status == Z_STREAM_END) {
            good = last && z.avail_in >= 4;
            piece.trailerAt = size_t(z.next_in - split.stream);
            break;
        } else if (AtBlockStart(z)) {
            good = !last;
            break;
        } else if (z.avail_out == 0) {
            EnterCriticalSection(&pool.lock);
            piece.filled = filled;
            piece.filledCrc = uint32_t(crc);
            SetStage(split, piece, Stage::kFull);
            good = WaitUntilTaken(split, piece);
            piece.stage = Stage::kInflating;
            LeaveCriticalSection(&pool.lock);
            filled = 0;
            crc = crc32(0, nullptr, 0);
        } else {
            // Input left and room left, or neither: not where a piece may end.
            good = false;
        }
    }
    EnterCriticalSection(&pool.lock);
    piece.filled = filled;
    piece.filledCrc = uint32_t(crc);
    piece.produced = produced;
    piece.adler = adler;
    SetStage(split, piece, good ? Stage::kDone : Stage::kFailed);
    if (good)
        WaitUntilTaken(split, piece);
}

// The region's points are looked for from its start to the next region's.
size_t RegionStart(const Split& split, size_t region) {
    return 2 + size_t(uint64_t(split.streamLength - 2) * region / split.regions);
}

void SearchRegion(Split& split, size_t region, PieceInflater* inflater, unsigned char* scratch) {
    LeaveCriticalSection(&pool.lock);
    size_t to = region + 1 < split.regions ? RegionStart(split, region + 1) : split.streamLength;
    size_t point = FindPoint(inflater, split.stream, split.streamLength, RegionStart(split, region),
                             to, kTriesPerRegion, scratch);
    EnterCriticalSection(&pool.lock);
    split.found[region] = point;
    if (++split.regionsDone == split.regions)
        WakeConditionVariable(&split.coordinator);
}

// The split a free helper serves next, with the lock: a region to search first, since a split's
// pieces wait for all of them; otherwise a piece of the split with the fewest helpers.
Split* NextWork() {
    // Each split's share of the helpers, so that one begun later is not left without.
    DWORD share = pool.activeSplits > 0 ? DWORD(pool.helpers / pool.activeSplits) : 0;
    if (share < kHelpersPerSplit)
        share = kHelpersPerSplit;
    Split* best = nullptr;
    for (Split& split : pool.split) {
        if (!split.active || split.stop || split.busy >= split.mostBusy || split.busy >= share)
            continue;
        if (split.nextRegion < split.regions)
            return &split;
        if (split.piecesReady && split.nextPiece < split.pieces &&
            (best == nullptr || split.busy < best->busy))
            best = &split;
    }
    return best;
}

DWORD WINAPI Helper(LPVOID parameter) {
    DWORD self = DWORD(reinterpret_cast<uintptr_t>(parameter));
    PieceInflater inflater;
    bool ready = StartPieceInflater(&inflater);
    unsigned char* scratch = static_cast<unsigned char*>(malloc(kDeflateWindow));
    unsigned char* buffer = nullptr;
    size_t bufferBytes = 0;
    EnterCriticalSection(&pool.lock);
    while (ready && scratch != nullptr) {
        Split* split = NextWork();
        if (split == nullptr) {
            // An idle helper holds no buffer, so that every buffer counts against the split
            // it serves.
            free(buffer);
            buffer = nullptr;
            bufferBytes = 0;
            SleepConditionVariableCS(&pool.work, &pool.lock, INFINITE);
            continue;
        }
        ++split->busy;
        if (split->nextRegion < split->regions) {
            SearchRegion(*split, split->nextRegion++, &inflater, scratch);
        } else {
            if (bufferBytes != split->pieceBytes) {
                free(buffer);
                buffer = static_cast<unsigned char*>(malloc(split->pieceBytes));
                bufferBytes = buffer != nullptr ? split->pieceBytes : 0;
            }
            size_t number = split->nextPiece++;
            split->piece[number].helper = self;
            InflatePiece(*split, number, &inflater, buffer);
        }
        --split->busy;
        WakeConditionVariable(&split->coordinator);
    }
    --pool.helpers;
    for (Split& split : pool.split)
        WakeConditionVariable(&split.coordinator);
    LeaveCriticalSection(&pool.lock);
    EndPieceInflater(&inflater);
    free(scratch);
    free(buffer);
    return 0;
}

// Started once, the first time a member is split, and kept for the process.
void StartHelpers() {
    while (pool.started < pool.mostHelpers) {
        HANDLE thread = CreateThread(nullptr, 0, Helper,
                                     reinterpret_cast<LPVOID>(uintptr_t(pool.started)), 0, nullptr);
        if (thread == nullptr)
            break;
        ++pool.started;
        ++pool.helpers;
        CloseHandle(thread);
    }
}

// A free place for one more split, with the lock; null when the helpers have as many as pay.
Split* TakeSplit() {
    StartHelpers();
    if ((pool.activeSplits + 1) * kHelpersPerSplit > pool.helpers && pool.activeSplits > 0)
        return nullptr;
    if (pool.helpers == 0)
        return nullptr;
    for (Split& split : pool.split)
        if (!split.active) {
            split.active = true;
            ++pool.activeSplits;
            return &split;
        }
    return nullptr;
}

// Lays out the pieces between the points found; false when there are fewer than two.
bool LayOutPieces(Split& split) {
    split.pieces = 0;
    for (size_t region = 0; region < split.regions; ++region) {
        if (split.found[region] == 0)
            continue;
        if (split.pieces > 0)
            split.piece[split.pieces - 1].end = split.found[region];
        Piece& piece = split.piece[split.pieces++];
        piece = Piece();
        piece.start = split.found[region];
        piece.end = split.streamLength;
    }
    return split.pieces >= 2;
}

// Gives the pieces' bytes to the sink in order, with the lock; whether every piece was accepted
// and the stream's Adler-32 is theirs. *crc gets the CRC-32 of the bytes given.
bool WriteInOrder(Split& split, PieceSink sink, void* context, uint32_t* crc) {
    uint64_t written = 0;
    uLong adler = adler32(0, nullptr, 0);
    uLong whole = crc32(0, nullptr, 0);
    for (size_t number = 0; number < split.pieces;) {
        Piece& piece = split.piece[number];
        while (piece.stage != Stage::kFull && piece.stage != Stage::kDone &&
               piece.stage != Stage::kFailed && pool.helpers > 0)
            SleepConditionVariableCS(&split.coordinator, &pool.lock, INFINITE);
        if (piece.stage != Stage::kFull && piece.stage != Stage::kDone)
            return false;
        bool done = piece.stage == Stage::kDone;
        written += piece.filled;
        if (written > split.length)
            return false;
        LeaveCriticalSection(&pool.lock);
        bool taken =
            piece.filled == 0 || sink == nullptr || sink(context, piece.buffer, piece.filled);
        whole = crc32_combine(whole, piece.filledCrc, z_off_t(piece.filled));
        EnterCriticalSection(&pool.lock);
        if (!taken)
            return false;
        if (done) {
            adler = number == 0 ? piece.adler
                                : adler32_combine(adler, piece.adler, z_off_t(piece.produced));
            ++number;
        }
        piece.stage = Stage::kTaken;
        WakeConditionVariable(&pool.helperWake[piece.helper]);
    }
    const unsigned char* trailer = split.stream + split.piece[split.pieces - 1].trailerAt;
    uLong expected = uLong(trailer[0]) << 24 | uLong(trailer[1]) << 16 | uLong(trailer[2]) << 8 |
                     uLong(trailer[3]);
    *crc = uint32_t(whole);
    return written == split.length && adler == expected;
}

PiecesResult Run(Split& split, PieceSink sink, void* context, uint32_t* crc) {
    split.regions = size_t(split.length / split.pieceBytes);
    if (split.regions > kMostPieces)
        split.regions = kMostPieces;
    split.mostBusy = split.regions < pool.mostHelpers ? DWORD(split.regions) : pool.mostHelpers;
    split.found[0] = 2;
    split.nextRegion = 1;
    split.regionsDone = 1;
    split.piecesReady = false;
    split.pieces = 0;
    split.nextPiece = 0;
    split.stop = false;
    split.busy = 0;
    WakeHelpers();
    while (split.regionsDone < split.regions && pool.helpers > 0)
        SleepConditionVariableCS(&split.coordinator, &pool.lock, INFINITE);
    PiecesResult result = PiecesResult::kNotSplit;
    if (split.regionsDone == split.regions && LayOutPieces(split)) {
        split.piecesReady = true;
        WakeHelpers();
        result =
            WriteInOrder(split, sink, context, crc) ? PiecesResult::kExact : PiecesResult::kFailed;
    }
    split.stop = true;
    WakeHelpers();
    // Nothing of the split may be touched once the call returns.
    while (split.busy > 0)
        SleepConditionVariableCS(&split.coordinator, &pool.lock, INFINITE);
    return result;
}

bool WriteDraftPiece(void* draft, const unsigned char* data, size_t size) {
    WriteMemberDraft(static_cast<MemberDraft*>(draft), data, uint32_t(size));
    return true;
}

bool WriteDraftSplitPiece(void* draft, const unsigned char* data, size_t size) {
    WriteMemberDraftData(static_cast<MemberDraft*>(draft), data, uint32_t(size));
    return true;
}

} // namespace

PiecesResult InflateInPieces(const unsigned char* stream, uint32_t streamLength, uint32_t length,
                             size_t pieceBytes, PieceSink sink, void* context, uint32_t* crc) {
    if (uint64_t(length) < 2 * uint64_t(pieceBytes) || !HasPlainZlibHeader(stream, streamLength))
        return PiecesResult::kNotSplit;
    EnterCriticalSection(PoolLock());
    Split* split = TakeSplit();
    PiecesResult result = PiecesResult::kNotSplit;
    if (split != nullptr) {
        split->stream = stream;
        split->streamLength = streamLength;
        split->length = length;
        split->pieceBytes = pieceBytes;
        uint32_t given = 0;
        result = Run(*split, sink, context, &given);
        if (crc != nullptr)
            *crc = given;
        split->active = false;
        --pool.activeSplits;
    }
    LeaveCriticalSection(&pool.lock);
    return result;
}

bool InflateMemberIntoDraft(const char* outputPath, const unsigned char* stream,
                            uint32_t streamLength, uint32_t length, unsigned char* piece,
                            size_t pieceSize, MemberDraft* draft) {
    BeginMemberDraft(outputPath, draft);
    uint32_t crc = 0;
    PiecesResult split = InflateInPieces(stream, streamLength, length, kPieceBytes,
                                         WriteDraftSplitPiece, draft, &crc);
    if (split == PiecesResult::kExact) {
        draft->crc = crc;
        EndMemberDraft(draft);
        return true;
    }
    // What the pieces wrote is dropped: the member starts again in a draft of its own.
    if (split == PiecesResult::kFailed) {
        DiscardMemberDraft(draft);
        *draft = MemberDraft();
        BeginMemberDraft(outputPath, draft);
    }
    InflateResult result =
        InflateExactly(stream, streamLength, length, piece, pieceSize, WriteDraftPiece, draft);
    EndMemberDraft(draft);
    return result.verdict == InflateVerdict::kExact;
}
