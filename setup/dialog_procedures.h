// The licence and options dialogs' procedures; Help, Replace and Complete take
// OkCancelDialogProc. Each does its own set-up and acts on its own buttons (notification code 0
// only), then leaves the rest to OkCancelDialogProc.
#pragma once

#include "common/dialog_box.h"
#include "common/windows_api.h"

// Shown when the platform can't put a dialog on screen at all.
extern const char kNoDialogMessage[];

// Shows dialog templateId modally with no owner window and creation parameter 0; gives
// DialogBoxParamA's result: EndDialog's value, or -1 when the dialog can't be created.
INT_PTR ShowDialog(int templateId, DLGPROC procedure);

// The licence agreement: fills box 1006 with the licence text; Accept ends with 1, Cancel 0.
INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The options: shows and, on Install, stores installDir and the two shortcut switches; Help
// shows the help dialog on top.
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
