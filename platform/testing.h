// Hooks for tests that run the installer in-process. The installer never calls these.
#pragma once

// Makes GetModuleFileNameA report hostPath (a host path) as the running executable, so a test
// can run the installer's code against an installer file of its own; null restores the real one.
void SetModuleFileForTesting(const char* hostPath);

// Makes ExitProcess call hook (which must not return: it throws or jumps back into the test)
// instead of ending the process, so a fuzzer can run the installer's failures in one process;
// null restores the real end.
typedef void (*ExitProcessHook)(unsigned exitCode);
void SetExitProcessHookForTesting(ExitProcessHook hook);
