// Where the test library (posix/testing/dialog_driver.cpp) stands in for the terminal and its
// user, and what the dialog manager lends it to do so. Both hooks are null in the shipped
// programs, which show dialogs on the terminal.
#pragma once

#include "posix/internal_header.h"

#include "posix/api/dialog_manager.h"
#include "posix/dialogs/char_grid.h"
#include "posix/dialogs/dialog_model.h"

// A dialog or message box between DialogBoxParamA (or MessageBoxA) and its end.
struct OpenDialog {
    DialogModel model;
    DLGPROC procedure;
    bool messageBox;
};

// Takes every dialog once it is ready to be seen, instead of the terminal, and answers it before
// it returns; the dialog ends with -1 if it is left open.
extern void (*dialogStandIn)(OpenDialog& dialog);

// The desktop's rectangle in cells, instead of the terminal's size.
extern const RECT* desktopStandIn;

HWND HandleOf(OpenDialog* dialog);

// The desktop as drawn: every open dialog, the last on top.
CharGrid Compose();

// Gives the dialog a user's key or click as the terminal would, running the command it makes.
void Deliver(OpenDialog& dialog, const Input& input);
