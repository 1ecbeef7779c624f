// Letter case as Windows disregards it in file and registry names: every letter, not only ASCII
// (Ü and ü, Я and я), from glibc's Unicode tables. A name's folded form is in lower case.
#pragma once

#include "posix/internal_header.h"

char32_t FoldCase(char32_t c);
