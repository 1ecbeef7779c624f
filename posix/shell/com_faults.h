// The COM failures a test has asked for (see test_hooks.h), as the COM stand-ins consult them. In
// the shipped build nothing is injected and these fold away to the plain answers.
#pragma once

#include "posix/internal_header.h"

#include <string>

#include "posix/api/win_types.h"

#ifdef TRAWLIX_TEST_HOOKS
// What CoInitialize gives instead of succeeding, or S_OK.
HRESULT InjectedInitializeResult();
bool ShellLinkClassWithheld();
bool PersistFileWithheld();
// Counts a save of windowsPath; gives the failure injected for it, or S_OK.
HRESULT InjectedSaveResult(const std::string& windowsPath);
#else
inline HRESULT InjectedInitializeResult() {
    return S_OK;
}
inline bool ShellLinkClassWithheld() {
    return false;
}
inline bool PersistFileWithheld() {
    return false;
}
inline HRESULT InjectedSaveResult(const std::string&) {
    return S_OK;
}
#endif
