// The one codec between UTF-8 (the host's names and this layer's inner text), UTF-16 (Windows'
// wide strings: links, the registry's data, COM) and plain characters (Unicode scalar values,
// what the terminal shows and edits).
//
// A malformed sequence is either refused, where the text is a name that must come out exactly
// (a file to save, a link's fields), or replaced by U+FFFD, where a text is only read or shown
// (the registry's values, the terminal).
#pragma once

#include "posix/internal_header.h"

#include <stddef.h>

#include <string>

// Decodes length bytes of UTF-8 into UTF-16, pairs of surrogates beyond the basic plane. A
// malformed sequence (overlong, surrogate, beyond U+10FFFF, cut short) becomes U+FFFD, or makes
// the conversion fail when strict.
bool Utf8ToUtf16(const char* text, size_t length, bool strict, std::u16string* wide);

// Encodes length units of UTF-16 (NULs kept) as UTF-8; an unpaired surrogate makes the
// conversion fail when strict, else becomes U+FFFD.
bool Utf16ToUtf8(const char16_t* wide, size_t length, bool strict, std::string* text);

// The characters of UTF-8 text, each malformed sequence one U+FFFD.
std::u32string Utf8ToChars(const std::string& text);
// UTF-8 of characters; a surrogate or a value past U+10FFFF becomes U+FFFD.
std::string CharsToUtf8(const std::u32string& chars);
// UTF-16 of characters, with the same replacement.
std::u16string CharsToUtf16(const std::u32string& chars);
