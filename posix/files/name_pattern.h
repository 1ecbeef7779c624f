// Matching a name against a pattern with wildcards as FindFirstFileA does: '*' stands for any
// characters, '?' for any one character or, where only '?' and the end or a dot follow, for
// none (so "????????" finds "users"); letters match without regard to case.
#pragma once

#include "posix/internal_header.h"

#include <string>

bool MatchesWindowsPattern(const std::u32string& pattern, const std::u32string& name);
