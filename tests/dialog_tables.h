// The installer's five dialogs as they must be: each template's window and every control in
// template order, with its class, style, text and place in dialog units. The one transcription
// of them: the resource tests hold the compiled templates to it, and the Wine dialog driver the
// dialogs that Windows makes of those templates. Free of any Windows header, so both builds take
// it.
#pragma once

#include <stdint.h>

#include <vector>

// The predefined control classes, as a template gives them by atom.
constexpr uint16_t kButtonAtom = 0x0080;
constexpr uint16_t kEditAtom = 0x0081;
constexpr uint16_t kStaticAtom = 0x0082;

struct ExpectedControl {
    int id; // -1 for a control without an identifier
    uint16_t atom;
    uint32_t style;
    const char* text; // null: the installer's icon by ordinal; an edit box's is filled at run time
    short x, y, cx, cy;
    bool filledAtRunTime = false; // a text the program sets, which the template leaves empty
};

struct ExpectedDialog {
    uint16_t id;
    const char* name; // how the driver's steps name it
    const char* title;
    short cx, cy;
    uint32_t style;
    std::vector<ExpectedControl> controls;
};

const std::vector<ExpectedDialog>& ExpectedDialogs();

// The uninstaller's two dialogs and the sample application's window, by the same rules.
const std::vector<ExpectedDialog>& ExpectedUninstallerDialogs();
const std::vector<ExpectedDialog>& ExpectedSampleApplicationDialogs();

// The dialog of that name among all of them, or null.
const ExpectedDialog* FindExpectedDialog(const char* name);
