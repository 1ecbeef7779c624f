// Hooks for tests that run the installer in-process. The installer never calls these.
#pragma once

// Makes GetModuleFileNameA report hostPath (a host path) as the running executable, so a test
// can run the installer's code against an installer file of its own; null restores the real one.
void SetModuleFileForTesting(const char* hostPath);

// Makes RegCreateKeyA fail with error for subKey (matched without regard to case), as if that key
// could not be created; null makes every key work again.
void FailRegistryKeyForTesting(const char* subKey, int error);
