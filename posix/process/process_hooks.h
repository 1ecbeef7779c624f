// Where the test library (posix/testing/) changes what the process calls do. All are null in the
// shipped programs, which then do the plain thing.
#pragma once

#include "posix/internal_header.h"

// The host path GetModuleFileNameA reports as the running executable.
extern const char* moduleFileStandIn;

// Called by ExitProcess instead of ending the process; it does not return.
extern void (*exitProcessStandIn)(unsigned exitCode);

// True when CreateThread is to fail as a host out of threads would.
extern bool (*threadRefused)();
