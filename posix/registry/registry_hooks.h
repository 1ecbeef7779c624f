// Where the test library (posix/testing/) watches and changes the registry calls. Both are null
// in the shipped programs, which then do the plain thing.
#pragma once

#include "posix/internal_header.h"

#include <string>

#include "posix/api/win_types.h"

// Told of every subkey RegCreateKeyA is asked for, before anything is done with it.
extern void (*keyAsked)(const char* subKey);

// The error RegCreateKeyA and RegDeleteKeyA give for subKey (as resolved below its root) instead
// of changing the hive, or ERROR_SUCCESS.
extern LONG (*keyFault)(const std::string& subKey);
