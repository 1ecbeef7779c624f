#include "posix/dialogs/dialog_loader.h"

#include <ctype.h>

#include "posix/dialogs/dialog_template.h"
#include "posix/api/module.h"

namespace {

std::string ClassName(const DialogNameOrId& windowClass) {
    if (windowClass.isId) {
        switch (windowClass.id) {
        case DIALOG_CLASS_BUTTON:
            return "BUTTON";
        case DIALOG_CLASS_EDIT:
            return "EDIT";
        case DIALOG_CLASS_STATIC:
            return "STATIC";
        default:
            return "#" + std::to_string(windowClass.id);
        }
    }
    std::string name = windowClass.name;
    for (char& c : name)
        c = char(toupper(static_cast<unsigned char>(c)));
    return name;
}

// The template parser keeps each UTF-16 unit below 0x100 as its byte: the characters of Latin-1.
std::u32string Widened(const std::string& text) {
    std::u32string chars;
    for (unsigned char c : text)
        chars.push_back(c);
    return chars;
}

} // namespace

std::optional<DialogLayout> LoadDialogLayout(HINSTANCE instance, LPCSTR name) {
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    DialogTemplate parsed;
    if (bytes == nullptr || !ParseDialogTemplate(bytes, SizeofResource(instance, found), &parsed))
        return std::nullopt;
    DialogLayout layout;
    layout.style = parsed.style;
    layout.title = Widened(parsed.title);
    layout.cx = parsed.cx;
    layout.cy = parsed.cy;
    for (const DialogControl& control : parsed.controls) {
        ControlLayout item;
        // A classic template keeps 16-bit ids, so "no id" reads as 0xFFFF there.
        item.id = parsed.extended ? int(int32_t(control.id)) : int(int16_t(WORD(control.id)));
        item.className = ClassName(control.windowClass);
        item.style = control.style;
        item.text =
            Widened(control.text.isId ? std::to_string(control.text.id) : control.text.name);
        item.x = control.x;
        item.y = control.y;
        item.cx = control.cx;
        item.cy = control.cy;
        layout.controls.push_back(item);
    }
    return layout;
}
