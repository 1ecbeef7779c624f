#include "common/paths.h"

#include <string.h>

bool CopyPath(PathBuffer path, const char* text) {
    size_t length = strlen(text);
    if (length >= MAX_PATH) {
        path[0] = '\0';
        return false;
    }
    memcpy(path, text, length + 1);
    return true;
}

bool AppendPath(PathBuffer path, const char* tail) {
    size_t head = strlen(path);
    size_t length = strlen(tail);
    if (head + length >= MAX_PATH)
        return false;
    memcpy(path + head, tail, length + 1);
    return true;
}

bool JoinPath(PathBuffer path, const char* dir, const char* name) {
    if (!CopyPath(path, dir) || !AppendPath(path, "\\") || !AppendPath(path, name)) {
        path[0] = '\0';
        return false;
    }
    return true;
}
