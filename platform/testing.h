// Hooks for tests that run the installer in-process. The installer never calls these.
#pragma once

#include <string>

#include "platform/win_types.h"

// Makes GetModuleFileNameA report hostPath (a host path) as the running executable, so a test
// can run the installer's code against an installer file of its own; null restores the real one.
void SetModuleFileForTesting(const char* hostPath);

// COM failures the platform never shows by itself, for tests of its callers. The default value
// injects nothing.
struct ComFaultsForTesting {
    HRESULT initializeResult = S_OK;    // a negative value is what CoInitialize gives instead
    bool shellLinkClassMissing = false; // CoCreateInstance of the shell link: REGDB_E_CLASSNOTREG
    bool persistFileMissing = false;    // the link's QueryInterface for IPersistFile: E_NOINTERFACE
    int failingSave = 0;                // the save with this number, from 1, gives saveResult
    std::string failingSavePath;        // as does any save whose Windows path contains this text
    HRESULT saveResult = E_ACCESSDENIED;
};

// Replaces the injected faults and restarts the count of saves.
void SetComFaultsForTesting(const ComFaultsForTesting& faults);
