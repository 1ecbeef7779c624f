#include "tests/support/host_tree.h"

#include <filesystem>
#include <fstream>

#include <zlib.h>

namespace fs = std::filesystem;

namespace {

uint32_t FileCrc(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    uLong crc = crc32(0, nullptr, 0);
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), uInt(file.gcount()));
    return uint32_t(crc);
}

} // namespace

std::map<std::string, TreeEntry> SnapshotTree(const std::string& root) {
    std::map<std::string, TreeEntry> tree;
    std::error_code error;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, error),
         end;
         it != end; it.increment(error)) {
        TreeEntry entry;
        fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            std::string target = fs::read_symlink(it->path(), error).string();
            entry.type = 'l';
            entry.crc = uint32_t(
                crc32(0, reinterpret_cast<const Bytef*>(target.data()), uInt(target.size())));
        } else if (fs::is_directory(status)) {
            entry.type = 'd';
        } else if (fs::is_regular_file(status)) {
            entry.type = 'f';
            entry.size = fs::file_size(it->path(), error);
            // A larger file is a sparse one made for a test; its time tells a change well enough.
            if (entry.size <= (uint64_t(64) << 20))
                entry.crc = FileCrc(it->path());
            entry.modified =
                int64_t(fs::last_write_time(it->path(), error).time_since_epoch().count());
        }
        tree[fs::relative(it->path(), root).string()] = entry;
    }
    return tree;
}

std::string TreeChanges(const std::map<std::string, TreeEntry>& before,
                        const std::map<std::string, TreeEntry>& after,
                        bool (*allowed)(const std::string& relativePath)) {
    std::string changes;
    auto note = [&](const std::string& path, const char* what) {
        if (allowed == nullptr || !allowed(path))
            changes += path + " " + what + "\n";
    };
    for (const auto& [path, entry] : before) {
        auto found = after.find(path);
        if (found == after.end())
            note(path, "removed");
        else if (found->second.type != entry.type || found->second.size != entry.size ||
                 found->second.crc != entry.crc || found->second.modified != entry.modified)
            note(path, "changed");
    }
    for (const auto& [path, entry] : after)
        if (before.count(path) == 0)
            note(path, "added");
    return changes;
}
