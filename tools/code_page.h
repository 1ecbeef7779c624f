// Member names as the installer sees them: bytes in the ANSI code page of the machine it runs on,
// while the packer's command line, lists and host file names are UTF-8. glibc's iconv converts.
#pragma once

#include <stddef.h>

#include <string>

constexpr unsigned kDefaultCodePage = 1252;

// The iconv name of the Windows code page number, or empty when iconv does not know it.
std::string CodePageCharset(unsigned codePage);

// The UTF-8 text as bytes of codePage into *encoded; false with *problem set when text is not
// UTF-8 or holds a character the code page lacks (naming the first one).
bool EncodeName(unsigned codePage, const std::string& text, std::string* encoded,
                std::string* problem);

// The bytes as UTF-8 text, as the installer's machine shows and stores them: a byte the code page
// leaves undefined, and a control character, become '?'.
std::string DecodeName(unsigned codePage, const char* bytes, size_t size);

// The UTF-8 text with each letter in one case, the way Windows compares file names; text that is
// not UTF-8 is returned as it is.
std::u32string FoldedName(const std::string& text);
