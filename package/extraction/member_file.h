#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/paths.h"
#include "common/windows_api.h"

// The longest name extraction writes into the install directory: a member's name is at most 31
// characters, and a member that replaces a file is first written under a draft name of 32
// (draft_name.h).
constexpr size_t kLongestNameInInstallDir = 32;

enum class MemberFileResult {
    kWritten,
    kNotCreated, // the file could not be created (or, when it exists, opened for writing)
    kNotWritten, // the member did not inflate, or its data did not all reach the disk
};

// Gives one member its file at outputPath, in the install directory: the length bytes of data go
// out in one write. A new file is created as new, so nothing that exists is opened or
// followed. An entry of that name is replaced only once the member is whole: a file that can be
// opened for writing, or a link (never followed; anything else is kNotCreated); the data are
// written beside it under a name of this run's own and then take its place, so a failing member
// leaves it as it was (and a new file empty, or as far as it was written).
MemberFileResult WriteMemberFile(const char* outputPath, const unsigned char* data,
                                 uint32_t length);

// For a member whose turn has not come: gives it its file at outputPath only when no entry of
// that name exists, with the result WriteMemberFile would give, and true; false, with nothing
// made, leaves the member to WriteMemberFile in its turn.
bool WriteNewMemberFile(const char* outputPath, const unsigned char* data, uint32_t length,
                        MemberFileResult* result);
// Removes the file WriteNewMemberFile made, for a member whose turn never came.
void RemoveNewMemberFile(const char* outputPath);

// For a member that did not inflate: its file is created as WriteMemberFile would create it (an
// entry that may be replaced is left as it is) and nothing is written. kNotWritten, or
// kNotCreated when WriteMemberFile would have failed to create it.
MemberFileResult CreateUninflatedMember(const char* outputPath);

// A member written a piece at a time before its turn: under a name of this run's own beside
// outputPath, taking the member's name only in its turn. Begin, write and end it on one thread;
// place or discard it later on any one thread.
struct MemberDraft {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr; // once sized
    PathBuffer temporary = "";
    bool written = true; // every piece, and the close, reported all the data on the disk
    uint32_t crc = 0;    // the CRC-32 of the pieces written so far
};

// False, with nothing made, when outputPath's directory has no room for a name of this run's
// own (a path of MAX_PATH or more).
bool CanDraftMember(const char* outputPath);
// The bytes free on the disk that outputPath's directory is on, less some to spare; 0 when that
// can't be told.
uint64_t DiskRoomAt(const char* outputPath);
// Creates the draft's file; false, with the draft left empty, when it can't be made.
bool BeginMemberDraft(const char* outputPath, MemberDraft* draft);
void WriteMemberDraft(MemberDraft* draft, const unsigned char* data, uint32_t length);
// Readies a draft just begun to take a member of length bytes at any offsets, from several
// threads at once: its length set and its room taken on the disk at once, so that the bytes
// written into it later can't find the disk full. False, the draft left as it was, when the disk
// has not that room or the draft can't be mapped.
bool SizeMemberDraft(MemberDraft* draft, uint64_t length);
// Writes into a sized draft, on any thread, each range once; its crc is then the caller's to
// set. False when no view of that part of it could be had.
bool WriteMemberDraftAt(const MemberDraft* draft, uint64_t offset, const unsigned char* data,
                        size_t size);
// Closes the draft's file; a close that reports data lost counts as a failed write.
void EndMemberDraft(MemberDraft* draft);
// Gives an inflated member its file from the draft, with the result and the disk as
// WriteMemberFile would have left them had it been given the inflated data at this point. A
// member that did not inflate discards its draft and takes CreateUninflatedMember instead.
MemberFileResult PlaceMemberDraft(const char* outputPath, MemberDraft* draft);
// Removes the draft's file, for a member that will never get its turn.
void DiscardMemberDraft(MemberDraft* draft);

// Removes what runs that ended before their rename (killed, or the machine stopped) left in
// installDir: the copies named for a process that no longer runs. Call it before the first member.
void RemoveCopiesOfEndedRuns(const char* installDir);
