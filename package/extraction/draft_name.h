// The name a member is written under beside its own before it takes that name: 32 characters, so
// no member (of at most 31) can have it, holding the writing process's id and a count of its own,
// so no other run uses it: ~trawlix-setup-<8 hex digits of the id>-<8 hex digits of the count>.
#pragma once

#include <stddef.h>

constexpr size_t kDraftNameLength = 32;
// Matches every draft name, and maybe other names: ParseDraftName tells them apart.
constexpr const char kDraftNameGlob[] = "~trawlix-setup-*";

void FormatDraftName(unsigned long process, unsigned long count, char name[kDraftNameLength + 1]);

// True when name is exactly a name FormatDraftName gives, with the process and count it holds.
bool ParseDraftName(const char* name, unsigned long* process, unsigned long* count);
