// The machine's ANSI code page: the 8-bit text of every A call of this layer. Every text that
// crosses to the host (file names, which Wine keeps in UTF-8; the links' fields; the registry's
// data; the terminal) is converted through it, as Windows converts through its code page.
//
// The code page is the one the prefix's registry names (value ACP of the key
// System\CurrentControlSet\Control\Nls\CodePage), read once for each prefix a process uses,
// else 1252, as Wine has it for an English locale. The conversions are glibc's iconv; a byte a
// single-byte code page leaves undefined stands for the C1 control of the same value, as in
// Windows' own tables, and a character the code page can't hold becomes '?'.
#pragma once

#include "posix/internal_header.h"

#include <stddef.h>

#include <string>

#include "posix/api/win_types.h"

constexpr UINT kDefaultAnsiCodePage = 1252;

// The code page in use for the prefix this process works on now.
UINT AnsiCodePage();

std::u32string AnsiToChars(const char* text, size_t length);
inline std::u32string AnsiToChars(const std::string& text) {
    return AnsiToChars(text.data(), text.size());
}
std::string CharsToAnsi(const std::u32string& chars);

std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);
