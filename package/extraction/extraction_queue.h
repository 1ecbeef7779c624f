#pragma once

#include <stdint.h>

#include "common/paths.h"
#include "common/windows_api.h"
#include "package/extraction/member_file.h"

// Extraction on several threads with the result of one: members read in walk order by the
// extracting thread are inflated by a few threads at once, and one writer thread gives them
// their files in walk order, each with WriteMemberFile; after the first member that fails,
// nothing more reaches the disk. A short member whose order can't show (write_ahead.h) is given
// a new file by the thread that inflated it, when the disk has room for all the queue may still
// write; its result counts only in its turn, and should a member before it fail, the writer
// removes the file again then. Once a run ends, what is on disk is what extracting the members
// in turn on one thread would have left. Only the extracting thread shows a failure.
//
// Memory: the queue holds members whose streams and buffers add up to at most what the integrity
// check could have held for the whole file (see StartQueuedExtraction) or the largest member's
// stream and twice its length, whichever is more; or one member alone however large. A member
// takes its stream's pages of the view and its output room, and gives the pages back once inflated
// (a long stream) or written (short ones, in runs); the pages the check read go before the first.
// One queue, with its threads, serves the whole process, one extraction at a time.

// Starts an extraction from package, a read-only view of the whole file that every member's
// stream is read from, whose package is packageBytes long: what the queue may hold besides its
// largest member's due. The caller unmaps it after the last member.
void StartQueuedExtraction(const unsigned char* package, uint64_t packageBytes);

// Queues the member whose zlib stream of compressedLength bytes lies at offset in the package
// and must inflate to exactly uncompressedLength bytes, to become the file at outputPath (which
// fits a PathBuffer) in its turn, with WriteMemberFile or a draft (member_file.h). Waits until
// the queue has room for it first, so its buffer is asked for only once the room is there. A
// member that can't be inflated at all (its buffer can't be had, or it claims more than its stream
// can give) fails in its turn with kNotWritten, once its file has been created. Where no thread
// could be started the member is inflated and written before this returns. False, with nothing
// queued, when a member queued before has failed.
bool QueueMember(const char* outputPath, uint32_t offset, uint32_t compressedLength,
                 uint32_t uncompressedLength);

// Waits until every queued member has been written or dropped and gives the result of the first
// that failed, its output path in path; kWritten with an empty path when none did. The queue is
// then ready for another extraction.
MemberFileResult FinishQueuedMembers(PathBuffer path);
