#include "package/format/member_name.h"

#include "common/windows_names.h"

#include <string.h>

bool IsSafeMemberName(const char field[kNameSize]) {
    const void* end = memchr(field, '\0', kNameSize);
    if (end == nullptr)
        return false;
    size_t length = size_t(static_cast<const char*>(end) - field);
    // DEL is a valid Windows name character, but a name is also shown in messages.
    return memchr(field, 0x7f, length) == nullptr && IsWindowsFileName(field, length);
}

void PrintableMemberName(const char field[kNameSize], char out[kNameSize + 1]) {
    size_t i = 0;
    for (; i < kNameSize && field[i] != '\0'; ++i) {
        unsigned char c = (unsigned char)field[i];
        out[i] = (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    out[i] = '\0';
}
