// The file a run is writing under a temporary name, removed when SIGINT or SIGTERM ends the run,
// so that an interrupted packer leaves nothing of its own behind.
#pragma once

// Installs the handlers; once, at start.
void CleanUpOnSignal();

// The file open as descriptor (a temporary one, by its name now) is removed if a signal comes;
// until KeepOnSignal.
void RemoveOnSignal(int descriptor);
void KeepOnSignal();
