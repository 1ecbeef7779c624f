#include "posix/api/multi_byte.h"

#include <string.h>

#include <string>

#include "posix/text/code_page.h"
#include "posix/text/utf16.h"

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR wide,
                        int wideCount) {
    if (wide != nullptr && wideCount > 0)
        wide[0] = 0;
    if ((codePage != CP_ACP && codePage != CP_UTF8) || (flags & ~DWORD(MB_ERR_INVALID_CHARS)) ||
        text == nullptr || length == 0 || length < -1 || wideCount < 0 ||
        (wideCount > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t size = length == -1 ? strlen(text) + 1 : size_t(length);
    std::u16string converted;
    if (codePage == CP_ACP) {
        converted = CharsToUtf16(AnsiToChars(text, size));
    } else if (!Utf8ToUtf16(text, size, (flags & MB_ERR_INVALID_CHARS) != 0, &converted)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (converted.size() > size_t(0x7FFFFFFF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = int(converted.size());
    if (wideCount == 0)
        return needed;
    if (needed > wideCount) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(wide, converted.data(), converted.size() * sizeof(WCHAR));
    return needed;
}
