#include "package/extraction_queue.h"

#include <stdlib.h>
#include <string.h>

#include <zlib.h>

#include "common/windows_api.h"

namespace {

enum class Stage { kWaiting, kInflating, kInflated };

struct QueuedMember {
    PathBuffer outputPath;
    unsigned char* input;
    uint32_t compressedLength;
    unsigned char* output;
    uint32_t uncompressedLength;
    uint64_t bytes; // what its buffers take, its stream's share given back once inflated
    Stage stage;
    bool inflated; // once kInflated: output holds exactly uncompressedLength bytes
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
    uint64_t bytes;       // in the queue's buffers
    uint64_t limit;       // they may take, besides the largest member's due
    uint64_t largest;     // the most one member's stream and twice its length have come to
    DWORD inflaters;      // threads started to inflate
    DWORD mostInflaters;  // and how many may be
    DWORD idleInflaters;  // of them waiting for a member
    bool waitingForSlots; // the extracting thread, until half the slots are free again
    MemberFileResult failure;
    PathBuffer failedPath;
} queue;

// What a member's buffers take: its stream and room for one byte more than its inflated length,
// which is enough to tell a stream that gives too much from one that ends where it should.
uint64_t BufferBytes(uint32_t compressedLength, uint32_t uncompressedLength) {
    return uint64_t(compressedLength) + uint64_t(uncompressedLength) + 1;
}

QueuedMember& Slot(uint64_t number) {
    return queue.slots[number % kQueueSlots];
}

bool Failed() {
    return queue.failure != MemberFileResult::kWritten;
}

// Runs without the lock, on a member the calling thread has taken; skip only frees its buffers.
bool Inflate(QueuedMember& member, bool skip) {
    bool good = false;
    if (!skip && member.input != nullptr && member.output != nullptr) {
        uLongf produced = uLongf(uint64_t(member.uncompressedLength) + 1);
        good =
            uncompress(member.output, &produced, member.input, member.compressedLength) == Z_OK &&
            produced == member.uncompressedLength;
    }
    free(member.input);
    member.input = nullptr;
    if (!good) {
        free(member.output);
        member.output = nullptr;
    }
    return good;
}

// Takes the next member to inflate, inflates it and hands it on; entered and left with the lock.
void InflateNext() {
    QueuedMember& member = Slot(queue.nextToInflate++);
    member.stage = Stage::kInflating;
    bool skip = Failed();
    LeaveCriticalSection(&queue.lock);
    bool good = Inflate(member, skip);
    EnterCriticalSection(&queue.lock);
    member.inflated = good;
    member.stage = Stage::kInflated;
    queue.bytes -= member.compressedLength;
    member.bytes -= member.compressedLength;
    if (!queue.waitingForSlots)
        WakeConditionVariable(&queue.room);
    if (&member == &Slot(queue.head))
        WakeConditionVariable(&queue.toWrite);
}

// Gives the first member its file, unless one before has failed, and takes it out of the queue;
// entered and left with the lock.
void WriteFirst() {
    QueuedMember& member = Slot(queue.head);
    bool skip = Failed();
    LeaveCriticalSection(&queue.lock);
    MemberFileResult result = skip ? MemberFileResult::kWritten
                                   : WriteMemberFile(member.outputPath, member.output,
                                                     member.uncompressedLength, member.inflated);
    free(member.output);
    member.output = nullptr;
    EnterCriticalSection(&queue.lock);
    if (result != MemberFileResult::kWritten && !Failed()) {
        queue.failure = result;
        strcpy(queue.failedPath, member.outputPath);
    }
    queue.bytes -= member.bytes;
    ++queue.head;
    if (!queue.waitingForSlots || queue.tail - queue.head <= kQueueSlots / 2 || Failed())
        WakeConditionVariable(&queue.room);
}

DWORD WINAPI InflatingThread(LPVOID) {
    EnterCriticalSection(&queue.lock);
    for (;;) {
        ++queue.idleInflaters;
        while (queue.nextToInflate == queue.tail)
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
        if (queue.nextToInflate == queue.head)
            InflateNext();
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

} // namespace

void LimitQueueMemory(uint64_t bytes) {
    queue.limit = bytes;
}

bool ReserveQueueRoom(uint32_t compressedLength, uint32_t uncompressedLength) {
    if (!queue.started)
        StartThreads();
    uint64_t bytes = BufferBytes(compressedLength, uncompressedLength);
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
    bool reserved = !Failed();
    if (reserved)
        queue.bytes += bytes;
    LeaveCriticalSection(&queue.lock);
    return reserved;
}

void QueueMember(const char* outputPath, unsigned char* input, uint32_t compressedLength,
                 unsigned char* output, uint32_t uncompressedLength) {
    EnterCriticalSection(&queue.lock);
    QueuedMember& member = Slot(queue.tail++);
    strcpy(member.outputPath, outputPath);
    member.input = input;
    member.compressedLength = compressedLength;
    member.output = output;
    member.uncompressedLength = uncompressedLength;
    member.bytes = BufferBytes(compressedLength, uncompressedLength);
    member.stage = Stage::kWaiting;
    member.inflated = false;
    if (queue.threaded) {
        StartInflaterIfNeeded();
        WakeConditionVariable(&queue.toInflate);
        WakeConditionVariable(&queue.toWrite);
    } else {
        InflateNext();
        WriteFirst();
    }
    LeaveCriticalSection(&queue.lock);
}

MemberFileResult FinishQueuedMembers(PathBuffer path) {
    path[0] = '\0';
    if (!queue.started)
        return MemberFileResult::kWritten;
    EnterCriticalSection(&queue.lock);
    while (queue.head != queue.tail)
        SleepConditionVariableCS(&queue.room, &queue.lock, INFINITE);
    MemberFileResult result = queue.failure;
    if (Failed())
        strcpy(path, queue.failedPath);
    queue.failure = MemberFileResult::kWritten;
    queue.largest = 0;
    queue.limit = 0;
    LeaveCriticalSection(&queue.lock);
    return result;
}
