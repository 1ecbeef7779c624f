// The COM faults a test has asked for (see testing.h), as the COM stand-ins consult them.
#pragma once

#include <string>

#include "platform/testing.h"

const ComFaultsForTesting& ComFaults();

// Counts a save of windowsPath; gives the failure injected for it, or S_OK.
HRESULT InjectedSaveResult(const std::string& windowsPath);
