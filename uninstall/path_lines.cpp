#include "uninstall/path_lines.h"

namespace {

// Where a line may end: before a backslash that follows a component's name, never the one that
// follows a drive's colon or another backslash.
bool MayBreakBefore(const std::string& path, size_t at) {
    return path[at] == '\\' && at > 0 && path[at - 1] != ':' && path[at - 1] != '\\';
}

} // namespace

std::string PathLines(const std::string& path) {
    std::string lines;
    size_t start = 0;
    while (path.size() - start > kPathLineWidth) {
        size_t end = std::string::npos;
        for (size_t at = start + 1; at < path.size(); ++at) {
            if (!MayBreakBefore(path, at))
                continue;
            if (at - start > kPathLineWidth && end != std::string::npos)
                break;
            end = at;
            if (at - start > kPathLineWidth)
                break;
        }
        if (end == std::string::npos)
            break;
        lines += path.substr(start, end - start) + "\n";
        start = end;
    }
    return lines + path.substr(start);
}
