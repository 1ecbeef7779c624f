#include "posix/text/case_fold.h"

#include <locale.h>
#include <wctype.h>

char32_t FoldCase(char32_t c) {
    // The process's own locale may know no letters past ASCII; this one knows them all.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char32_t(c - 'A' + 'a') : c;
    return unicode != locale_t(0) ? char32_t(towlower_l(wint_t(c), unicode)) : c;
}
