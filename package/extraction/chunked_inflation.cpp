#include "package/extraction/chunked_inflation.h"

#include <stdlib.h>

#include <atomic>

#include "common/windows_api.h"
#include "package/format/flush_points.h"

namespace {

constexpr DWORD kMostHelpers = 8;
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
    uint64_t produced;
    uLong adler;
    size_t trailerAt; // for the last piece: where the Adler-32 lies
};

// One split at a time; kept in static storage so a helper still leaving the lock after its last
// piece never touches a caller's stack.
struct Split {
    bool initialized;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE coordinator;              // the calling thread waits here
    CONDITION_VARIABLE helperWake[kMostHelpers]; // and each helper on its own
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
    DWORD helpers; // started and not yet ended
} split;

std::atomic<bool> splitting{false};

void WakeHelpers() {
    for (DWORD i = 0; i < kMostHelpers; ++i)
        WakeConditionVariable(&split.helperWake[i]);
}

void SetStage(Piece& piece, Stage stage) {
    piece.stage = stage;
    WakeConditionVariable(&split.coordinator);
}

// Waits, with the lock, until the coordinator has written the piece's buffer; false on a stop.
bool WaitUntilTaken(Piece& piece) {
    while (!split.stop && piece.stage != Stage::kTaken)
        SleepConditionVariableCS(&split.helperWake[piece.helper], &split.lock, INFINITE);
    return !split.stop;
}

// Whether the raw inflater stopped with all of its input read exactly at a block's start on a
// byte boundary, not in the final block: where a fresh inflater would start the next piece.
bool AtBlockStart(const z_stream& z) {
    return z.avail_in == 0 && z.data_type == 128;
}

// Inflates piece number, entered and left with the lock.
void InflatePiece(size_t number, PieceInflater* inflater, unsigned char* buffer) {
    Piece& piece = split.piece[number];
    piece.buffer = buffer;
    piece.stage = Stage::kInflating;
    bool last = number + 1 == split.pieces;
    LeaveCriticalSection(&split.lock);
    z_stream& z = inflater->stream;
    bool good = inflateReset(&z) == Z_OK;
    z.next_in = const_cast<unsigned char*>(split.stream + piece.start);
    z.avail_in = uInt(piece.end - piece.start);
    uLong adler = adler32(0, nullptr, 0);
    uint64_t produced = 0;
    size_t filled = 0;
    while (good) {
        z.next_out = buffer + filled;
        z.avail_out = uInt(split.pieceBytes - filled);
        int status = inflate(&z, Z_NO_FLUSH);
        size_t came = split.pieceBytes - filled - z.avail_out;
        adler = adler32_z(adler, buffer + filled, came);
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
            EnterCriticalSection(&split.lock);
            piece.filled = filled;
            SetStage(piece, Stage::kFull);
            good = WaitUntilTaken(piece);
            piece.stage = Stage::kInflating;
            LeaveCriticalSection(&split.lock);
            filled = 0;
        } else {
            // Input left and room left, or neither: not where a piece may end.
            good = false;
        }
    }
    EnterCriticalSection(&split.lock);
    piece.filled = filled;
    piece.produced = produced;
    piece.adler = adler;
    SetStage(piece, good ? Stage::kDone : Stage::kFailed);
    if (good)
        WaitUntilTaken(piece);
}

// The region's points are looked for from its start to the next region's.
size_t RegionStart(size_t region) {
    return 2 + size_t(uint64_t(split.streamLength - 2) * region / split.regions);
}

DWORD WINAPI Helper(LPVOID parameter) {
    DWORD self = DWORD(reinterpret_cast<uintptr_t>(parameter));
    PieceInflater inflater;
    bool ready = StartPieceInflater(&inflater);
    unsigned char* buffer = static_cast<unsigned char*>(malloc(split.pieceBytes));
    unsigned char* scratch = static_cast<unsigned char*>(malloc(kDeflateWindow));
    EnterCriticalSection(&split.lock);
    ready = ready && buffer != nullptr && scratch != nullptr;
    while (ready && !split.stop && split.nextRegion < split.regions) {
        size_t region = split.nextRegion++;
        LeaveCriticalSection(&split.lock);
        size_t to = region + 1 < split.regions ? RegionStart(region + 1) : split.streamLength;
        size_t point = FindPoint(&inflater, split.stream, split.streamLength, RegionStart(region),
                                 to, kTriesPerRegion, scratch);
        EnterCriticalSection(&split.lock);
        split.found[region] = point;
        if (++split.regionsDone == split.regions)
            WakeConditionVariable(&split.coordinator);
    }
    while (ready && !split.stop && !split.piecesReady)
        SleepConditionVariableCS(&split.helperWake[self], &split.lock, INFINITE);
    while (ready && !split.stop && split.nextPiece < split.pieces) {
        size_t number = split.nextPiece++;
        split.piece[number].helper = self;
        InflatePiece(number, &inflater, buffer);
    }
    // Freed before the helper counts itself out, so that nothing of a split outlives it.
    LeaveCriticalSection(&split.lock);
    EndPieceInflater(&inflater);
    free(buffer);
    free(scratch);
    EnterCriticalSection(&split.lock);
    --split.helpers;
    WakeConditionVariable(&split.coordinator);
    LeaveCriticalSection(&split.lock);
    return 0;
}

// No more helpers than regions, so the buffers never come to more than the member's length.
DWORD HelpersWanted() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    DWORD threads =
        system.dwNumberOfProcessors < kMostHelpers ? system.dwNumberOfProcessors : kMostHelpers;
    return split.regions < threads ? DWORD(split.regions) : threads;
}

void StartHelpers() {
    split.helpers = 0;
    for (DWORD wanted = HelpersWanted(); split.helpers < wanted;) {
        HANDLE thread = CreateThread(
            nullptr, 0, Helper, reinterpret_cast<LPVOID>(uintptr_t(split.helpers)), 0, nullptr);
        if (thread == nullptr)
            break;
        ++split.helpers;
        CloseHandle(thread);
    }
}

// Lays out the pieces between the points found; false when there are fewer than two.
bool LayOutPieces() {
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
// and the stream's Adler-32 is theirs.
bool WriteInOrder(PieceSink sink, void* context) {
    uint64_t written = 0;
    uLong adler = adler32(0, nullptr, 0);
    for (size_t number = 0; number < split.pieces;) {
        Piece& piece = split.piece[number];
        while (piece.stage != Stage::kFull && piece.stage != Stage::kDone &&
               piece.stage != Stage::kFailed && split.helpers > 0)
            SleepConditionVariableCS(&split.coordinator, &split.lock, INFINITE);
        if (piece.stage != Stage::kFull && piece.stage != Stage::kDone)
            return false;
        bool done = piece.stage == Stage::kDone;
        written += piece.filled;
        if (written > split.length)
            return false;
        LeaveCriticalSection(&split.lock);
        bool taken =
            piece.filled == 0 || sink == nullptr || sink(context, piece.buffer, piece.filled);
        EnterCriticalSection(&split.lock);
        if (!taken)
            return false;
        if (done) {
            adler = number == 0 ? piece.adler
                                : adler32_combine(adler, piece.adler, z_off_t(piece.produced));
            ++number;
        }
        piece.stage = Stage::kTaken;
        WakeConditionVariable(&split.helperWake[piece.helper]);
    }
    const unsigned char* trailer = split.stream + split.piece[split.pieces - 1].trailerAt;
    uLong expected = uLong(trailer[0]) << 24 | uLong(trailer[1]) << 16 | uLong(trailer[2]) << 8 |
                     uLong(trailer[3]);
    return written == split.length && adler == expected;
}

PiecesResult Run(PieceSink sink, void* context) {
    split.regions = size_t(split.length / split.pieceBytes);
    if (split.regions > kMostPieces)
        split.regions = kMostPieces;
    split.found[0] = 2;
    split.nextRegion = 1;
    split.regionsDone = 1;
    split.piecesReady = false;
    split.pieces = 0;
    split.nextPiece = 0;
    split.stop = false;
    StartHelpers();
    while (split.regionsDone < split.regions && split.helpers > 0)
        SleepConditionVariableCS(&split.coordinator, &split.lock, INFINITE);
    PiecesResult result = PiecesResult::kNotSplit;
    if (split.regionsDone == split.regions && LayOutPieces()) {
        split.piecesReady = true;
        WakeHelpers();
        result = WriteInOrder(sink, context) ? PiecesResult::kExact : PiecesResult::kFailed;
    }
    split.stop = true;
    WakeHelpers();
    while (split.helpers > 0)
        SleepConditionVariableCS(&split.coordinator, &split.lock, INFINITE);
    return result;
}

bool WriteDraftPiece(void* draft, const unsigned char* data, size_t size) {
    WriteMemberDraft(static_cast<MemberDraft*>(draft), data, uint32_t(size));
    return true;
}

} // namespace

PiecesResult InflateInPieces(const unsigned char* stream, uint32_t streamLength, uint32_t length,
                             size_t pieceBytes, PieceSink sink, void* context) {
    if (uint64_t(length) < 2 * uint64_t(pieceBytes) || !HasPlainZlibHeader(stream, streamLength) ||
        splitting.exchange(true))
        return PiecesResult::kNotSplit;
    if (!split.initialized) {
        InitializeCriticalSection(&split.lock);
        InitializeConditionVariable(&split.coordinator);
        for (CONDITION_VARIABLE& wake : split.helperWake)
            InitializeConditionVariable(&wake);
        split.initialized = true;
    }
    EnterCriticalSection(&split.lock);
    split.stream = stream;
    split.streamLength = streamLength;
    split.length = length;
    split.pieceBytes = pieceBytes;
    PiecesResult result = Run(sink, context);
    LeaveCriticalSection(&split.lock);
    splitting = false;
    return result;
}

bool InflateMemberIntoDraft(const char* outputPath, const unsigned char* stream,
                            uint32_t streamLength, uint32_t length, unsigned char* piece,
                            size_t pieceSize, MemberDraft* draft) {
    BeginMemberDraft(outputPath, draft);
    PiecesResult split =
        InflateInPieces(stream, streamLength, length, kPieceBytes, WriteDraftPiece, draft);
    if (split == PiecesResult::kExact) {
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
