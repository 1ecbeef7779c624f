#include "package/extraction/chunked_inflation.h"

#include <stdlib.h>

#include "common/windows_api.h"
#include "package/format/flush_points.h"

namespace {

// The helpers do most of a large member's work, its inflating and its writing: one to each
// processor pays, up to sixteen.
constexpr DWORD kMostHelpers = 16;
// A split pays while each has about two helpers; a member beyond that inflates in order on its
// own thread, which is as fast as a share of helpers that other splits keep busy.
constexpr DWORD kHelpersPerSplit = 2;
constexpr size_t kMostSplits = kMostHelpers / kHelpersPerSplit;
// A point is every 64 blocks of the packer's, and the markers between are its blocks' sync
// flushes; a few more markers are tried for the stray ones that literal data may hold. A region
// may hold more than one point, where the data before a point compress better than the rest:
// each is taken, so that a piece seldom gives more than one buffer's worth.
constexpr int kTriesPerPoint = 96;
constexpr size_t kPointsPerRegion = 4;

enum class Stage {
    kWaiting,   // no helper has it yet
    kInflating, // its helper inflates and writes it
    kDone,      // inflated to its end, which was where it should be, and written
    kFailed,    // not accepted
};

struct Piece {
    size_t start;
    size_t end;
    DWORD helper;
    Stage stage;
    // Where its bytes start in the member, known once every piece before it has ended.
    bool placed;
    uint64_t at;
    bool ended; // inflated to where it should end, so produced is all it gives
    uint64_t produced;
    uLong adler;
    uLong crc;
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
    // The points found in each region, in order, up to a 0.
    size_t found[kMostPieces][kPointsPerRegion];
    bool piecesReady;
    size_t pieces;
    size_t nextPiece;
    size_t piecesDone;
    bool failed; // a piece was not accepted, or not written
    Piece piece[kMostPieces];
    PieceOutput output;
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
    DWORD started;        // numbers handed out to helpers
    uint64_t bufferBytes; // what the helpers' buffers come to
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

// Writes size bytes of a piece, from offset in the piece on, once its place is known: entered and
// left without the lock; false on a stop, or when they would reach past the member's length.
bool WriteOut(Split& split, Piece& piece, uint64_t offset, const unsigned char* data, size_t size) {
    if (size == 0)
        return true;
    EnterCriticalSection(&pool.lock);
    while (!split.stop && !piece.placed)
        SleepConditionVariableCS(&pool.helperWake[piece.helper], &pool.lock, INFINITE);
    bool placed = !split.stop;
    uint64_t at = piece.at + offset;
    LeaveCriticalSection(&pool.lock);
    return placed && at <= split.length && size <= split.length - at &&
           split.output.write(split.output.context, at, data, size);
}

// Gives each piece after number its place while the one before it has ended; with the lock.
void PlaceFollowing(Split& split, size_t number) {
    for (; number + 1 < split.pieces; ++number) {
        const Piece& piece = split.piece[number];
        if (!piece.placed || !piece.ended)
            return;
        Piece& next = split.piece[number + 1];
        next.at = piece.at + piece.produced;
        next.placed = true;
        if (next.stage != Stage::kWaiting)
            WakeConditionVariable(&pool.helperWake[next.helper]);
    }
}

// Whether the raw inflater stopped with all of its input read exactly at a block's start on a
// byte boundary, not in the final block: where a fresh inflater would start the next piece.
bool AtBlockStart(const z_stream& z) {
    return z.avail_in == 0 && z.data_type == 128;
}

// Inflates piece number of split through buffer (the split's pieceBytes) into the output,
// entered and left with the lock.
void InflatePiece(Split& split, size_t number, PieceInflater* inflater, unsigned char* buffer) {
    Piece& piece = split.piece[number];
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
        // Both taken while the bytes are in the cache.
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
        } else if (z.avail_out > 0) {
            // Input left and room left, or neither: not where a piece may end.
            good = false;
        } else if (came == 0) {
            good = WriteOut(split, piece, produced - filled, buffer, filled);
            filled = 0;
        }
        // A piece that fills its buffer exactly still has its last codes to read, which take no
        // room: the next call, given none, reads them, or shows that more bytes follow.
    }
    // Its end is known before its last bytes are written, so the pieces after it write at once.
    EnterCriticalSection(&pool.lock);
    piece.produced = produced;
    piece.ended = good;
    PlaceFollowing(split, number);
    LeaveCriticalSection(&pool.lock);
    good = good && WriteOut(split, piece, produced - filled, buffer, filled);
    EnterCriticalSection(&pool.lock);
    piece.adler = adler;
    piece.crc = crc;
    if (good)
        ++split.piecesDone;
    else
        split.failed = true;
    SetStage(split, piece, good ? Stage::kDone : Stage::kFailed);
}

// The region's points are looked for from its start to the next region's.
size_t RegionStart(const Split& split, size_t region) {
    return 2 + size_t(uint64_t(split.streamLength - 2) * region / split.regions);
}

void SearchRegion(Split& split, size_t region, PieceInflater* inflater, unsigned char* scratch) {
    LeaveCriticalSection(&pool.lock);
    size_t to = region + 1 < split.regions ? RegionStart(split, region + 1) : split.streamLength;
    size_t* found = split.found[region];
    size_t count = 0;
    // The stream's own start is the first region's first point.
    if (region == 0)
        found[count++] = 2;
    for (size_t from = RegionStart(split, region); count < kPointsPerRegion; ++count) {
        size_t point = FindPoint(inflater, split.stream, split.streamLength, from, to,
                                 kTriesPerPoint, scratch);
        found[count] = point;
        if (point == 0)
            break;
        from = point + 1;
    }
    EnterCriticalSection(&pool.lock);
    if (++split.regionsDone == split.regions)
        WakeConditionVariable(&split.coordinator);
}

// The helpers' buffers, and the views of the drafts they write them through, together come to no
// more than the length of the largest member split at the time, which the memory bound allows
// twice over, or 32 MiB where that is more: a lone large member is served by every helper, and
// smaller ones split at once share fewer.
constexpr uint64_t kLeastBufferRoom = 8 * uint64_t(kPieceBytes);

uint64_t BufferRoom() {
    uint64_t room = kLeastBufferRoom;
    for (const Split& split : pool.split)
        if (split.active && split.length > room)
            room = split.length;
    return room;
}

// The split a free helper that holds a buffer of held bytes serves next, with the lock: a region
// to search first, since a split's pieces wait for all of them; otherwise a piece of the split
// with the fewest helpers, if the buffer it needs is there or may be had.
Split* NextWork(size_t held) {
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
        bool roomFor = held == split.pieceBytes ||
                       2 * (pool.bufferBytes - held + split.pieceBytes) <= BufferRoom();
        if (split.piecesReady && split.nextPiece < split.pieces && roomFor &&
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
        Split* split = NextWork(bufferBytes);
        if (split == nullptr) {
            // An idle helper holds no buffer, so that every buffer counts against the split
            // it serves; the room it gives back may let another take a piece.
            free(buffer);
            buffer = nullptr;
            if (bufferBytes > 0)
                WakeConditionVariable(&pool.work);
            pool.bufferBytes -= bufferBytes;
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
                pool.bufferBytes -= bufferBytes;
                buffer = static_cast<unsigned char*>(malloc(split->pieceBytes));
                bufferBytes = buffer != nullptr ? split->pieceBytes : 0;
                pool.bufferBytes += bufferBytes;
            }
            size_t number = split->nextPiece++;
            split->piece[number].helper = self;
            InflatePiece(*split, number, &inflater, buffer);
        }
        --split->busy;
        WakeConditionVariable(&split->coordinator);
    }
    --pool.helpers;
    pool.bufferBytes -= bufferBytes;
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
    for (size_t region = 0; region < split.regions; ++region)
        for (size_t k = 0;
             k < kPointsPerRegion && split.found[region][k] != 0 && split.pieces < kMostPieces;
             ++k) {
            size_t point = split.found[region][k];
            if (split.pieces > 0)
                split.piece[split.pieces - 1].end = point;
            Piece& piece = split.piece[split.pieces++];
            piece = Piece();
            piece.start = point;
            piece.end = split.streamLength;
        }
    split.piece[0].placed = true;
    return split.pieces >= 2;
}

// Waits, with the lock, for every piece to be done or one to fail; whether every piece was
// accepted, they gave exactly the length and the stream's Adler-32 is theirs. *crc gets the
// CRC-32 of their bytes.
bool AwaitPieces(Split& split, uint32_t* crc) {
    while (split.piecesDone < split.pieces && !split.failed && pool.helpers > 0)
        SleepConditionVariableCS(&split.coordinator, &pool.lock, INFINITE);
    if (split.piecesDone < split.pieces)
        return false;
    uint64_t written = 0;
    uLong adler = adler32(0, nullptr, 0);
    uLong whole = crc32(0, nullptr, 0);
    for (size_t number = 0; number < split.pieces; ++number) {
        const Piece& piece = split.piece[number];
        written += piece.produced;
        adler = number == 0 ? piece.adler
                            : adler32_combine(adler, piece.adler, z_off_t(piece.produced));
        whole = crc32_combine(whole, piece.crc, z_off_t(piece.produced));
    }
    const unsigned char* trailer = split.stream + split.piece[split.pieces - 1].trailerAt;
    uLong expected = uLong(trailer[0]) << 24 | uLong(trailer[1]) << 16 | uLong(trailer[2]) << 8 |
                     uLong(trailer[3]);
    *crc = uint32_t(whole);
    return written == split.length && adler == expected;
}

PiecesResult Run(Split& split, uint32_t* crc) {
    split.regions = size_t(split.length / split.pieceBytes);
    if (split.regions > kMostPieces)
        split.regions = kMostPieces;
    split.mostBusy = split.regions < pool.mostHelpers ? DWORD(split.regions) : pool.mostHelpers;
    split.nextRegion = 0;
    split.regionsDone = 0;
    split.piecesReady = false;
    split.pieces = 0;
    split.nextPiece = 0;
    split.piecesDone = 0;
    split.failed = false;
    split.stop = false;
    split.busy = 0;
    WakeHelpers();
    while (split.regionsDone < split.regions && pool.helpers > 0)
        SleepConditionVariableCS(&split.coordinator, &pool.lock, INFINITE);
    PiecesResult result = PiecesResult::kNotSplit;
    if (split.regionsDone == split.regions && LayOutPieces(split) &&
        split.output.size(split.output.context, split.length)) {
        split.piecesReady = true;
        WakeHelpers();
        result = AwaitPieces(split, crc) ? PiecesResult::kExact : PiecesResult::kFailed;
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

bool SizeDraft(void* draft, uint64_t length) {
    return SizeMemberDraft(static_cast<MemberDraft*>(draft), length);
}

bool WriteIntoDraft(void* draft, uint64_t offset, const unsigned char* data, size_t size) {
    return WriteMemberDraftAt(static_cast<const MemberDraft*>(draft), offset, data, size);
}

} // namespace

PiecesResult InflateInPieces(const unsigned char* stream, uint32_t streamLength, uint32_t length,
                             size_t pieceBytes, const PieceOutput& output, uint32_t* crc) {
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
        split->output = output;
        uint32_t given = 0;
        result = Run(*split, &given);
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
                                         PieceOutput{SizeDraft, WriteIntoDraft, draft}, &crc);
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
