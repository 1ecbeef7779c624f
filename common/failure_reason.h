#pragma once

#include <string>

#include "common/windows_api.h"

// Why a file, a link or a registry value could not be written or removed, in words, from the
// Windows error code the call left.
std::string ReasonOf(DWORD error);

// The same for a COM call's HRESULT (a Windows error wrapped as one is told as that error).
std::string ReasonOfResult(HRESULT result);
