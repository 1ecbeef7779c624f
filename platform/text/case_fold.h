// Letter case as Windows disregards it in names: every letter with a simple upper-case form, not
// only ASCII (Ü and ü, Я and я), from glibc's Unicode tables.
#pragma once

#include "platform/internal_header.h"

char32_t FoldCase(char32_t c);
