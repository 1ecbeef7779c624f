// The COM failures a test injects (posix/testing/com_faults.cpp), as the COM stand-ins consult
// them. The shipped programs set none, and these give the plain answers.
#pragma once

#include "posix/internal_header.h"

#include <string>

#include "posix/api/win_types.h"

struct ComFaults {
    // What CoInitialize gives instead of succeeding, or S_OK.
    HRESULT (*initializeResult)();
    bool (*shellLinkClassWithheld)();
    bool (*persistFileWithheld)();
    // Counts a save of windowsPath; gives the failure injected for it, or S_OK.
    HRESULT (*saveResult)(const std::string& windowsPath);
};

extern const ComFaults* comFaults;

inline HRESULT InjectedInitializeResult() {
    return comFaults != nullptr ? comFaults->initializeResult() : S_OK;
}
inline bool ShellLinkClassWithheld() {
    return comFaults != nullptr && comFaults->shellLinkClassWithheld();
}
inline bool PersistFileWithheld() {
    return comFaults != nullptr && comFaults->persistFileWithheld();
}
inline HRESULT InjectedSaveResult(const std::string& windowsPath) {
    return comFaults != nullptr ? comFaults->saveResult(windowsPath) : S_OK;
}
