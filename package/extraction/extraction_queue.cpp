#include "package/extraction/extraction_queue.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "common/windows_api.h"
#include "package/extraction/chunked_inflation.h"
#include "package/extraction/install_record.h"
#include "package/extraction/write_ahead.h"
#include "package/format/member_inflation.h"

namespace {

enum class Stage { kWaiting, kInflating, kInflated };

struct QueuedMember {
    PathBuffer outputPath;
    const unsigned char* stream; // in the package's view
    uint32_t compressedLength;
    // Null for a member that can't be inflated at all: its buffer could not be had, or it claims
    // more than its stream can give.
    unsigned char* output;
    uint32_t uncompressedLength;
    // What it takes: its output room, and its stream's share of the view's pages, given back
    // once inflated (a long stream) or written (the others).
    uint64_t bytes;
    Stage stage;
    bool inflated; // once kInflated: output (or the draft) holds exactly uncompressedLength bytes
    uint32_t crc;  // and their CRC-32, for the install record
    bool drafted;  // inflated a piece at a time into a draft, output holding one piece
    bool waitsForTurn; // a draft that may take the disk only once those before it are written
    MemberDraft draft;
    bool writesAhead;  // a short member its inflater may give a new file before its turn
    bool writtenAhead; // and did: aheadResult is its result, for the writer to give in turn
    MemberFileResult aheadResult;
};

// Enough that the bytes, not the count, hold the extracting thread back: a large member is read
// and starts inflating while the writer still has thousands of smaller ones before it.
constexpr size_t kQueueSlots = 2048;
constexpr DWORD kMostInflaters = 8;

// Members are numbered from the start of the process; number n waits in slots[n % kQueueSlots].
// head <= nextToInflate <= tail: members before nextToInflate are taken by a thread that
// inflates them, and the writer takes the member at head once it is inflated. A member taken is
// the taking thread's alone, lock or no lock, until that thread hands it on under the lock.
struct ExtractionQueue {
    bool started;
    bool threaded;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE toInflate; // the inflating threads wait for a member
    CONDITION_VARIABLE toWrite;   // the writer waits for a member, or for the first one's data
    CONDITION_VARIABLE room;      // the extracting thread waits for room, or for an empty queue
    QueuedMember slots[kQueueSlots];
    uint64_t head;
    uint64_t nextToInflate;
    uint64_t tail;
    uint64_t bytes;               // the members queued take
    uint64_t limit;               // they may take, besides the largest member's due
    const unsigned char* package; // the view of the whole file every stream is read from
    uint64_t largest;             // the most one member's stream and twice its length have come to
    uint64_t unwritten; // what the members queued and not yet written may take on the disk
    // What the disk had free beyond that at the last look, less what was queued since: writing
    // lowers the disk's room and what is left to write alike, so it needs looking at again only
    // once it is used up.
    uint64_t roomAhead;
    // Streams written whose pages are still in the working set, lying back to back.
    const unsigned char* writtenFrom;
    const unsigned char* writtenTo;
    DWORD inflaters;      // threads started to inflate
    DWORD mostInflaters;  // and how many may be
    DWORD idleInflaters;  // of them waiting for a member
    bool waitingForSlots; // the extracting thread, until half the slots are free again
    MemberFileResult failure;
    PathBuffer failedPath;
} queue;

// A member this long is written by the thread that inflates it, a piece at a time beside its
// name, and takes its name in its turn: large members then inflate and reach the disk at once,
// each holding one piece of memory, while the writer gives the small ones their files.
constexpr uint32_t kDraftedMemberBytes = 1u << 20;
constexpr uint32_t kDraftPieceBytes = 256u << 10;

bool Drafted(const char* outputPath, uint32_t uncompressedLength) {
    return uncompressedLength >= kDraftedMemberBytes && CanDraftMember(outputPath);
}

// Deflate never expands data more than 1032:1, so a larger claim can't be true and is refused
// before its buffer is asked for.
constexpr uint64_t kMaxDeflateRatio = 1032;

// A member's data and the blocks and entry around them, on any file system.
uint64_t DiskCharge(uint32_t uncompressedLength) {
    return uint64_t(uncompressedLength) + (64u << 10);
}

// The output buffer a member is inflated into: room for one byte more than its length, which
// tells a stream that gives too much from one that ends where it should; or, for a drafted
// member, one piece, the member being written a piece at a time.
uint64_t OutputRoom(bool drafted, uint32_t uncompressedLength) {
    return drafted ? kDraftPieceBytes : uint64_t(uncompressedLength) + 1;
}

// Its output buffer, or null when the member can't be inflated at all.
unsigned char* AllocateOutput(bool drafted, uint32_t compressedLength,
                              uint32_t uncompressedLength) {
    uint64_t room = OutputRoom(drafted, uncompressedLength);
    if (uint64_t(uncompressedLength) > uint64_t(compressedLength) * kMaxDeflateRatio ||
        room > SIZE_MAX)
        return nullptr;
    return static_cast<unsigned char*>(malloc(size_t(room)));
}

QueuedMember& Slot(uint64_t number) {
    return queue.slots[number % kQueueSlots];
}

// A stream this long gives its pages back once inflated; shorter ones, a few to a page, go in
// runs of at least kReleasedRun once written, so that a small member costs no call of its own.
constexpr uint32_t kReleasedAlone = 64u << 10;
constexpr uintptr_t kReleasedRun = 1u << 20;

// The pages of the view stay the file system's; only the process stops counting them.
void Release(const unsigned char* from, const unsigned char* to) {
    if (to > from)
        VirtualUnlock(const_cast<unsigned char*>(from), SIZE_T(to - from));
}

// Called by the writer in walk order, which a packer's package lays out back to front.
void ReleaseWritten(const QueuedMember& member) {
    const unsigned char* from = member.stream;
    const unsigned char* to = member.stream + member.compressedLength;
    if (queue.writtenTo == queue.writtenFrom) {
        queue.writtenFrom = from;
        queue.writtenTo = to;
    } else if (to == queue.writtenFrom) {
        queue.writtenFrom = from;
    } else if (from == queue.writtenTo) {
        queue.writtenTo = to;
    } else {
        Release(queue.writtenFrom, queue.writtenTo);
        queue.writtenFrom = from;
        queue.writtenTo = to;
    }
    if (uintptr_t(queue.writtenTo - queue.writtenFrom) >= kReleasedRun) {
        Release(queue.writtenFrom, queue.writtenTo);
        queue.writtenFrom = queue.writtenTo;
    }
}

bool Failed() {
    return queue.failure != MemberFileResult::kWritten;
}

// The data go to the member's draft a piece at a time as they come. The draft is made even for a
// stream that fails, which is then read to its end, so that its turn tells the same failures
// apart as a member inflated whole.
bool InflateIntoDraft(QueuedMember& member) {
    return InflateMemberIntoDraft(member.outputPath, member.stream, member.compressedLength,
                                  member.uncompressedLength, member.output, kDraftPieceBytes,
                                  &member.draft);
}

// Runs without the lock, on a member the calling thread has taken; skip only frees its buffer.
bool Inflate(QueuedMember& member, bool skip) {
    bool good = false;
    if (!skip && member.output != nullptr && member.drafted) {
        good = InflateIntoDraft(member);
        member.crc = member.draft.crc;
    } else if (!skip && member.output != nullptr) {
        good =
            InflateExactly(member.stream, member.compressedLength, member.uncompressedLength,
                           member.output, size_t(member.uncompressedLength) + 1, nullptr, nullptr)
                .verdict == InflateVerdict::kExact;
        // Taken here, by the threads that inflate, so the writer only writes.
        if (good)
            member.crc = uint32_t(crc32(0, member.output, member.uncompressedLength));
    }
    if (!good || member.drafted) {
        free(member.output);
        member.output = nullptr;
    }
    return good;
}

// Short members go through the queue in runs, each run taking the lock once on either side, so
// that thousands of small files cost the threads a wake-up and a lock a run rather than a member.
constexpr uint64_t kRunMembers = 16;
constexpr uint64_t kRunBytes = 128u << 10;

// The members from first that one thread takes together: a drafted one alone, or a run of short
// ones; called with the lock held.
uint64_t RunEnd(uint64_t first, uint64_t last) {
    uint64_t end = first + 1;
    uint64_t bytes = Slot(first).uncompressedLength;
    if (Slot(first).drafted)
        return end;
    while (end < last && end - first < kRunMembers && !Slot(end).drafted &&
           (bytes += Slot(end).uncompressedLength) <= kRunBytes)
        ++end;
    return end;
}

// A short member is given its file by the thread that inflated it when it may be written ahead
// and no member before has failed. Should one fail meanwhile, the writer removes the file in
// the member's turn; one that can't be created as new is left to the writer.
void WriteAhead(QueuedMember& member, bool skip) {
    if (!member.writesAhead || !member.inflated || skip)
        return;
    member.writtenAhead = WriteNewMemberFile(member.outputPath, member.output,
                                             member.uncompressedLength, &member.aheadResult);
    if (member.writtenAhead) {
        free(member.output);
        member.output = nullptr;
    }
}

// Takes the next members to inflate, inflates them and hands them on; entered and left with the
// lock.
void InflateNext() {
    uint64_t first = queue.nextToInflate;
    uint64_t end = RunEnd(first, queue.tail);
    queue.nextToInflate = end;
    for (uint64_t n = first; n < end; ++n)
        Slot(n).stage = Stage::kInflating;
    bool skip = Failed();
    LeaveCriticalSection(&queue.lock);
    for (uint64_t n = first; n < end; ++n) {
        QueuedMember& member = Slot(n);
        member.inflated = Inflate(member, skip);
        WriteAhead(member, skip);
        if (member.compressedLength >= kReleasedAlone)
            Release(member.stream, member.stream + member.compressedLength);
    }
    EnterCriticalSection(&queue.lock);
    for (uint64_t n = first; n < end; ++n) {
        QueuedMember& member = Slot(n);
        member.stage = Stage::kInflated;
        if (member.compressedLength >= kReleasedAlone) {
            queue.bytes -= member.compressedLength;
            member.bytes -= member.compressedLength;
        }
    }
    if (!queue.waitingForSlots)
        WakeConditionVariable(&queue.room);
    if (queue.head >= first && queue.head < end)
        WakeConditionVariable(&queue.toWrite);
}

// Gives one member its file, unless skip; runs without the lock.
MemberFileResult Write(QueuedMember& member, bool skip) {
    MemberFileResult result = MemberFileResult::kWritten;
    if (member.writtenAhead && skip) {
        RemoveNewMemberFile(member.outputPath);
    } else if (member.writtenAhead) {
        result = member.aheadResult;
    } else if (member.drafted && !skip && member.inflated) {
        result = PlaceMemberDraft(member.outputPath, &member.draft);
    } else if (member.drafted) {
        DiscardMemberDraft(&member.draft);
        if (!skip)
            result = CreateUninflatedMember(member.outputPath);
    } else if (!skip && member.inflated) {
        result = WriteMemberFile(member.outputPath, member.output, member.uncompressedLength);
    } else if (!skip) {
        result = CreateUninflatedMember(member.outputPath);
    }
    if (!skip && result == MemberFileResult::kWritten)
        NoteWrittenFile(member.outputPath, member.uncompressedLength, member.crc);
    free(member.output);
    member.output = nullptr;
    ReleaseWritten(member);
    return result;
}

// Gives the first members that are inflated their files in turn, writing nothing after one that
// fails or once one before has failed, and takes them out of the queue; entered and left with
// the lock.
void WriteFirst() {
    uint64_t end = queue.head + 1;
    while (end < queue.tail && end - queue.head < kRunMembers &&
           Slot(end).stage == Stage::kInflated)
        ++end;
    bool skip = Failed();
    LeaveCriticalSection(&queue.lock);
    MemberFileResult failure = MemberFileResult::kWritten;
    uint64_t failed = end;
    for (uint64_t n = queue.head; n < end; ++n) {
        MemberFileResult result = Write(Slot(n), skip);
        if (result != MemberFileResult::kWritten && !skip) {
            failure = result;
            failed = n;
            skip = true;
        }
    }
    EnterCriticalSection(&queue.lock);
    if (failure != MemberFileResult::kWritten && !Failed()) {
        queue.failure = failure;
        strcpy(queue.failedPath, Slot(failed).outputPath);
    }
    for (; queue.head < end; ++queue.head) {
        queue.bytes -= Slot(queue.head).bytes;
        queue.unwritten -= DiskCharge(Slot(queue.head).uncompressedLength);
    }
    if (!queue.waitingForSlots || queue.tail - queue.head <= kQueueSlots / 2 || Failed())
        WakeConditionVariable(&queue.room);
}

DWORD WINAPI InflatingThread(LPVOID) {
    EnterCriticalSection(&queue.lock);
    for (;;) {
        ++queue.idleInflaters;
        while (queue.nextToInflate == queue.tail ||
               (Slot(queue.nextToInflate).waitsForTurn && queue.nextToInflate != queue.head))
            SleepConditionVariableCS(&queue.toInflate, &queue.lock, INFINITE);
        --queue.idleInflaters;
        InflateNext();
    }
}

DWORD WINAPI WritingThread(LPVOID) {
    EnterCriticalSection(&queue.lock);
    for (;;) {
        while (queue.head == queue.tail)
            SleepConditionVariableCS(&queue.toWrite, &queue.lock, INFINITE);
        // The writer inflates the first member itself when no other thread has taken it.
        if (queue.nextToInflate == queue.head) {
            InflateNext();
            // The members behind one that waited for its turn may be taken now.
            if (queue.nextToInflate != queue.tail && Slot(queue.head).waitsForTurn)
                WakeConditionVariable(&queue.toInflate);
        }
        while (Slot(queue.head).stage != Stage::kInflated)
            SleepConditionVariableCS(&queue.toWrite, &queue.lock, INFINITE);
        WriteFirst();
    }
}

bool Start(LPTHREAD_START_ROUTINE routine) {
    HANDLE thread = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
    if (thread == nullptr)
        return false;
    CloseHandle(thread);
    return true;
}

void StartThreads() {
    queue.started = true;
    InitializeCriticalSection(&queue.lock);
    InitializeConditionVariable(&queue.toInflate);
    InitializeConditionVariable(&queue.toWrite);
    InitializeConditionVariable(&queue.room);
    if (!Start(WritingThread))
        return;
    queue.threaded = true;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // One processor is kept for the writer; the extracting thread mostly waits.
    DWORD processors = system.dwNumberOfProcessors;
    queue.mostInflaters = processors > kMostInflaters ? kMostInflaters
                          : processors > 1            ? processors - 1
                                                      : 1;
}

// Another thread to inflate, started only when a member waits and no thread is free for it, so a
// small package starts few of them; called with the lock held.
void StartInflaterIfNeeded() {
    if (queue.idleInflaters == 0 && queue.inflaters < queue.mostInflaters &&
        queue.tail - queue.nextToInflate > 0 && Start(InflatingThread))
        ++queue.inflaters;
}

// Whether a member that may take charge bytes of the disk, already counted in queue.unwritten,
// may take them ahead of its turn: only while the disk has room for everything the queue may
// still write, so that it fills, if it does, at the member it would fill at in turn. Called for
// every member, in walk order, with the lock held.
bool RoomAhead(const char* outputPath, uint64_t charge) {
    if (queue.roomAhead < charge) {
        uint64_t free = DiskRoomAt(outputPath);
        uint64_t before = queue.unwritten - charge;
        queue.roomAhead = free > before ? free - before : 0;
    }
    if (queue.roomAhead < charge) {
        queue.roomAhead = 0;
        return false;
    }
    queue.roomAhead -= charge;
    return true;
}

const char* NameIn(const char* outputPath) {
    const char* slash = strrchr(outputPath, '\\');
    return slash != nullptr ? slash + 1 : outputPath;
}

} // namespace

void StartQueuedExtraction(const unsigned char* package, uint64_t packageBytes) {
    queue.package = package;
    queue.limit = packageBytes;
    // The check read every page; each stream's come back as it is inflated.
    Release(package, package + packageBytes);
    queue.writtenFrom = package;
    queue.writtenTo = package;
    queue.roomAhead = 0;
    BeginWriteAheadNames();
}

bool QueueMember(const char* outputPath, uint32_t offset, uint32_t compressedLength,
                 uint32_t uncompressedLength) {
    if (!queue.started)
        StartThreads();
    bool drafted = Drafted(outputPath, uncompressedLength);
    uint64_t bytes = uint64_t(compressedLength) + OutputRoom(drafted, uncompressedLength);
    uint64_t due = uint64_t(compressedLength) + 2 * uint64_t(uncompressedLength);
    EnterCriticalSection(&queue.lock);
    if (due > queue.largest)
        queue.largest = due;
    uint64_t room = queue.limit > queue.largest ? queue.limit : queue.largest;
    // Full slots are refilled half at a time: many small members then cost the threads one
    // wake-up each batch instead of one each member.
    while (!Failed() && queue.tail - queue.head == kQueueSlots) {
        queue.waitingForSlots = true;
        while (!Failed() && queue.tail - queue.head > kQueueSlots / 2)
            SleepConditionVariableCS(&queue.room, &queue.lock, INFINITE);
        queue.waitingForSlots = false;
    }
    while (!Failed() && queue.tail > queue.head && queue.bytes + bytes > room)
        SleepConditionVariableCS(&queue.room, &queue.lock, INFINITE);
    if (Failed()) {
        LeaveCriticalSection(&queue.lock);
        return false;
    }
    queue.bytes += bytes;
    // The room is kept for this member, so its buffer is asked for only once the room is there.
    LeaveCriticalSection(&queue.lock);
    unsigned char* output = AllocateOutput(drafted, compressedLength, uncompressedLength);

    EnterCriticalSection(&queue.lock);
    QueuedMember& member = Slot(queue.tail++);
    strcpy(member.outputPath, outputPath);
    member.stream = queue.package + offset;
    member.compressedLength = compressedLength;
    member.output = output;
    member.uncompressedLength = uncompressedLength;
    member.bytes = bytes;
    member.stage = Stage::kWaiting;
    member.inflated = false;
    member.crc = 0;
    member.drafted = drafted;
    member.draft = MemberDraft();
    member.writtenAhead = false;
    uint64_t charge = DiskCharge(uncompressedLength);
    queue.unwritten += charge;
    bool nameMay = MayWriteAhead(NameIn(outputPath));
    bool roomAhead = queue.threaded && RoomAhead(outputPath, charge);
    member.waitsForTurn = member.drafted && queue.threaded && !roomAhead;
    member.writesAhead = !member.drafted && nameMay && roomAhead;
    if (queue.threaded) {
        StartInflaterIfNeeded();
        WakeConditionVariable(&queue.toInflate);
        WakeConditionVariable(&queue.toWrite);
    } else {
        InflateNext();
        WriteFirst();
    }
    LeaveCriticalSection(&queue.lock);
    return true;
}

MemberFileResult FinishQueuedMembers(PathBuffer path) {
    path[0] = '\0';
    if (!queue.started)
        return MemberFileResult::kWritten;
    EnterCriticalSection(&queue.lock);
    while (queue.head != queue.tail)
        SleepConditionVariableCS(&queue.room, &queue.lock, INFINITE);
    Release(queue.writtenFrom, queue.writtenTo);
    queue.writtenFrom = queue.writtenTo;
    MemberFileResult result = queue.failure;
    if (Failed())
        strcpy(path, queue.failedPath);
    queue.failure = MemberFileResult::kWritten;
    queue.largest = 0;
    queue.limit = 0;
    queue.package = nullptr;
    LeaveCriticalSection(&queue.lock);
    return result;
}
