// What each of the installer's dialogs must show: its title, whether it has a close box, and its
// controls in template order with their kinds and texts.
#pragma once

#include <stddef.h>

enum class ControlKind {
    DefaultButton,
    PushButton,
    AutoCheckBox,
    GroupBox,
    TextLeft,
    TextCentred,
    Icon,
    DirectoryBox,
    LicenceBox,
};

struct ControlRow {
    int id; // -1 for a control without an identifier
    ControlKind kind;
    const char* text; // null where the installer fills the control at run time
    bool disabled;
};

struct DialogTable {
    const char* name; // how a script names the dialog
    const char* title;
    bool closeBox;
    const ControlRow* rows;
    size_t rowCount;
};

// The table named name, or null.
const DialogTable* FindDialogTable(const char* name);
