// What a directory tree holds, to show that a run changed nothing but what it may change.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

struct TreeEntry {
    char type = '?'; // 'f' plain file, 'd' directory, 'l' symbolic link (never followed), '?' other
    uint64_t size = 0;
    uint32_t crc = 0;     // of a plain file's content (up to 64 MiB), or a link's target
    int64_t modified = 0; // a plain file's modification time, in nanoseconds
};

// Every entry under root, by its path relative to root.
std::map<std::string, TreeEntry> SnapshotTree(const std::string& root);

// The relative paths that were added, removed or changed from before to after, one a line,
// leaving out those for which allowed gives true.
std::string TreeChanges(const std::map<std::string, TreeEntry>& before,
                        const std::map<std::string, TreeEntry>& after,
                        bool (*allowed)(const std::string& relativePath));
