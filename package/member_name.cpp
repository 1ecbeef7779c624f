#include "package/member_name.h"

#include <ctype.h>
#include <string.h>

namespace {

bool IsDeviceName(const char* name, size_t length) {
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // Windows reserves a device name even when an extension follows it ("nul.txt").
    size_t stem = 0;
    while (stem < length && name[stem] != '.')
        ++stem;
    while (stem > 0 && name[stem - 1] == ' ')
        --stem;
    auto equals = [&](const char* device) {
        size_t n = strlen(device);
        if (n != stem)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (toupper((unsigned char)name[i]) != device[i])
                return false;
        return true;
    };
    for (const char* device : kDevices)
        if (equals(device))
            return true;
    if (stem == 4 && name[3] >= '0' && name[3] <= '9') {
        char prefix[4] = {char(toupper((unsigned char)name[0])),
                          char(toupper((unsigned char)name[1])),
                          char(toupper((unsigned char)name[2])), '\0'};
        if (strcmp(prefix, "COM") == 0 || strcmp(prefix, "LPT") == 0)
            return true;
    }
    return false;
}

} // namespace

bool IsSafeMemberName(const char field[kNameSize]) {
    const void* end = memchr(field, '\0', kNameSize);
    if (end == nullptr)
        return false;
    size_t length = size_t(static_cast<const char*>(end) - field);
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)field[i];
        if (c < 0x20 || c == 0x7f || strchr("\\/:<>\"|?*", c) != nullptr)
            return false;
    }
    char last = field[length - 1];
    if (last == '.' || last == ' ')
        return false;
    return !IsDeviceName(field, length);
}

void PrintableMemberName(const char field[kNameSize], char out[kNameSize + 1]) {
    size_t i = 0;
    for (; i < kNameSize && field[i] != '\0'; ++i) {
        unsigned char c = (unsigned char)field[i];
        out[i] = (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    out[i] = '\0';
}
