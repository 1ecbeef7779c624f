// Replacing a whole file on the host so that readers see either the old contents or the new,
// never a part: the new contents go to a temporary file beside it and take its place by rename.
// Nothing that shares the old file's inode, and nothing a link at its name points to, is ever
// written. Shared by the POSIX stand-ins and the packer.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>

// Writes the file at path through fill, which is given a descriptor of a new, empty file beside
// path (permissions 0666 less the umask; fill sets others, and flushes what must outlast a crash
// of the machine). Gives 0, or the errno of the step that failed (of fill's last call when fill
// gives false); on failure whatever was at path is as it was and no temporary file is left. A
// writer killed before its rename leaves its temporary, which the next replacement in that
// directory removes.
int ReplaceHostFile(const std::string& path, const std::function<bool(int descriptor)>& fill);

// Removes the temporaries in the directory dir of writers that ended before their rename (killed,
// or the machine stopped), so that they never pile up and never keep a folder.
void RemoveOrphanedTemporaries(const std::string& dir);

// Writes size bytes to descriptor, going on after short writes and interruptions.
bool WriteAll(int descriptor, const void* data, size_t size);
