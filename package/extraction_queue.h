#pragma once

#include <stdint.h>

#include "common/paths.h"
#include "common/windows_api.h"
#include "package/member_file.h"

// Extraction on several threads with the result of one: members read in walk order by the
// extracting thread are inflated by a few threads at once, and one writer thread gives them
// their files strictly in walk order, each with WriteMemberFile; after the first member that
// fails, nothing more reaches the disk. What is on disk at any moment is what extracting them in
// turn on one thread would have left. Only the extracting thread shows a failure.
//
// Memory: the queue holds members whose buffers add up to at most what the integrity check could
// have held for the whole file (see StartQueuedExtraction) or the largest member's stream and twice
// its length, whichever is more; or one member alone however large. A member takes its stream and
// its output room, and gives its stream's share back once inflated. One queue, with
// its threads, serves the whole process, one extraction at a time.

// Starts an extraction from a package of packageBytes, what the queue may hold besides its largest
// member's due; packageMapping, a read-only mapping of the whole file or null, gives large members
// their streams without a copy (see QueueMapsStream). The caller closes it after the last member.
void StartQueuedExtraction(HANDLE packageMapping, uint64_t packageBytes);

// Whether the queue takes the stream of a member to be written at outputPath from the package's
// mapping itself: then it is queued with no input.
bool QueueMapsStream(const char* outputPath, uint32_t uncompressedLength);

// The output buffer a member to be written at outputPath is queued with: room for one byte more
// than its length, which tells a stream that gives too much from one that ends where it should;
// or, for a large member, one piece, the member being written a piece at a time.
uint64_t QueuedOutputRoom(const char* outputPath, uint32_t uncompressedLength);

// Waits until the queue has room for a member whose buffers take compressedLength bytes and its
// QueuedOutputRoom, and keeps it for that member, the next one queued; so its buffers are
// allocated only once the room is there. Gives false when a member queued before has failed.
bool ReserveQueueRoom(const char* outputPath, uint32_t compressedLength,
                      uint32_t uncompressedLength);

// Queues the member that room was reserved for (outputPath fits a PathBuffer): input holds its
// compressedLength bytes of zlib stream, from offset in the package (null when the queue maps it),
// and output has its QueuedOutputRoom,
// both from malloc and both freed by the queue. A member that can't be inflated at all (its stream
// could not be read or its buffers allocated) comes with output null and fails in its turn with
// kNotWritten, once its file has been created. Where no thread could be started the member is
// inflated and written before this returns.
void QueueMember(const char* outputPath, uint32_t offset, unsigned char* input,
                 uint32_t compressedLength, unsigned char* output, uint32_t uncompressedLength);

// Waits until every queued member has been written or dropped and gives the result of the first
// that failed, its output path in path; kWritten with an empty path when none did. The queue is
// then ready for another extraction.
MemberFileResult FinishQueuedMembers(PathBuffer path);
