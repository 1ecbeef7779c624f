// What every dialog of the installer and the uninstaller does alike.
#pragma once

#include "common/windows_api.h"

// Moves dialog to the middle of the desktop, keeping its size; no clamping.
void CenterDialog(HWND dialog);

// The procedure of a dialog with OK and Cancel and nothing else to act on: WM_INITDIALOG centres
// it and gives TRUE; OK (1) ends it with 1, Cancel (2: also Escape and the close box) with 0;
// every other message gets FALSE. A dialog that fills in text first calls it after doing so.
INT_PTR CALLBACK OkCancelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
