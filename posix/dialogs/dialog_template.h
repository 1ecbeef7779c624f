// Reading a compiled dialog template (a RT_DIALOG resource) into plain data.
//
// Contract: ParseDialogTemplate accepts both layouts Windows accepts, DLGTEMPLATE and
// DLGTEMPLATEEX (recognised by its leading version 1 and signature 0xFFFF), and fills `result`
// only when the whole template, every control included, lies inside the `size` bytes given;
// otherwise it returns false and leaves `result` untouched. Strings are UTF-16 in the template;
// they come out as 8-bit text with each code unit below 0x100 kept as its byte and any other
// turned into '?'. A control id is kept as stored: 16 bits in a DLGTEMPLATE, so "no id" (-1)
// reads as 0xFFFF there, and 32 bits in a DLGTEMPLATEEX. A control's creation data is the
// number of bytes its count word gives, taken from just after that word.
#pragma once

#include "posix/internal_header.h"

#include "posix/api/win_types.h"

#include <stddef.h>
#include <string>
#include <vector>

// Predefined control classes, given in templates by these atoms instead of a name.
#define DIALOG_CLASS_BUTTON 0x0080
#define DIALOG_CLASS_EDIT 0x0081
#define DIALOG_CLASS_STATIC 0x0082
#define DIALOG_CLASS_LISTBOX 0x0083
#define DIALOG_CLASS_SCROLLBAR 0x0084
#define DIALOG_CLASS_COMBOBOX 0x0085

// A template field that is either a 16-bit ordinal or a string (a class, a menu, a control text).
// An absent field (a lone zero word) is a string field with an empty name.
struct DialogNameOrId {
    bool isId = false;
    WORD id = 0;
    std::string name;
};

struct DialogControl {
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    DialogNameOrId windowClass;
    DialogNameOrId text;
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DialogNameOrId menu;
    DialogNameOrId windowClass;
    std::string title;
    // Present only when the style has DS_SETFONT; weight, italic and charset only when extended.
    bool hasFont = false;
    WORD pointSize = 0;
    WORD fontWeight = 0;
    BYTE fontItalic = 0;
    BYTE fontCharset = 0;
    std::string fontName;
    std::vector<DialogControl> controls;
};

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* result);
