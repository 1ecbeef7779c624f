// Conversions between UTF-8, the active code page of this platform, and Windows' UTF-16.
#pragma once

#include "platform/internal_header.h"

#include <stddef.h>

#include <string>

// Decodes length bytes of UTF-8 into UTF-16, pairs of surrogates beyond the basic plane. A
// malformed sequence (overlong, surrogate, beyond U+10FFFF, cut short) becomes U+FFFD, or makes
// the conversion fail when strict.
bool Utf8ToUtf16(const char* text, size_t length, bool strict, std::u16string* wide);

// Encodes NUL-terminated UTF-16 as UTF-8; false on an unpaired surrogate.
bool Utf16ToUtf8(const char16_t* wide, std::string* text);
