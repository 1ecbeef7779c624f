#pragma once

#include "common/windows_api.h"

// Moves dialog to the middle of the desktop, keeping its size; no clamping.
void CenterDialog(HWND dialog);
