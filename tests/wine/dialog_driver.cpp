// Drives the installer's dialogs from a second program in the same Wine prefix, as a user would:
// it waits for each dialog by its title, checks what the dialog shows, types, ticks and presses,
// and reports what it saw on stdout. The steps come as arguments:
//
//   dialog=NAME           wait for a dialog of tests/dialog_tables.cpp and check it against it
//   wait=TITLE            wait for any dialog (also a message box) with that title
//   message=TEXT          wait for an "Install error" message box with that text and press OK
//   text=ID:TEXT          the control's text is TEXT
//   textfile=ID:PATH      the control's text is the whole of the file PATH
//   checked=ID:0|1        the box is clear or ticked
//   enabled=ID:0|1        the control is disabled or enabled
//   type=ID:TEXT          replace the control's text
//   chars=ID:TEXT         select the control's text and type TEXT over it, character by character
//                         as a keyboard gives them (a BackSpace character erases one); TEXT is
//                         taken in Unicode, whatever the code page
//   click=ID              click a check box and wait until it has taken the click
//   press=ID              click a button and go on at once (it may open a nested dialog)
//   ends=ID               click a button and wait until the dialog has closed
//   key=ID:escape|enter   press a key in the control (ID 0: the dialog itself)
//   close                 the close box, then wait until the dialog has closed
//   gone                  wait until the dialog has closed
//
// In TEXT, \n stands for a line feed, \r for a carriage return and \\ for a backslash. The exit
// code is 0 when every check held, 1 when one failed, 2 when a dialog did not come or go in time or
// a step is malformed.
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "tests/dialog_tables.h"

namespace {

const DWORD kPatience = 30000;
const DWORD kPoll = 20;
const int kMessageTextId = 0xFFFF;

HWND current = nullptr;
int failures = 0;

void Fail(const std::string& what) {
    printf("FAIL %s\n", what.c_str());
    ++failures;
}

[[noreturn]] void GiveUp(const std::string& what) {
    printf("GIVE UP %s\n", what.c_str());
    fflush(stdout);
    exit(2);
}

std::string Unescape(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        if (c[0] == '\\' && c[1] == 'n') {
            out += '\n';
            ++c;
        } else if (c[0] == '\\' && c[1] == 'r') {
            out += '\r';
            ++c;
        } else if (c[0] == '\\' && c[1] == '\\') {
            out += '\\';
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

// Shows a text on one line, as the scripts write it.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out + "\"";
}

// A text as the report shows it: a long one only by its start and length.
std::string Shown(const std::string& text) {
    const size_t kLongest = 120;
    if (text.size() <= kLongest)
        return Quote(text);
    return Quote(text.substr(0, kLongest)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kPatience, &length))
        GiveUp("no answer to WM_GETTEXTLENGTH");
    std::string text(size_t(length) + 1, '\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(&text[0]), SMTO_NORMAL,
                        kPatience, &copied);
    text.resize(size_t(copied));
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

HWND Control(int id) {
    HWND control = GetDlgItem(current, id);
    if (control == nullptr)
        GiveUp("no control " + std::to_string(id));
    return control;
}

HWND WaitForDialog(const char* title) {
    for (DWORD waited = 0; waited < kPatience; waited += kPoll) {
        HWND found = FindWindowA("#32770", title);
        if (found != nullptr && IsWindowVisible(found))
            return found;
        Sleep(kPoll);
    }
    GiveUp("no dialog " + Quote(title));
}

void WaitUntilGone() {
    for (DWORD waited = 0; waited < kPatience; waited += kPoll) {
        if (!IsWindow(current)) {
            printf("closed\n");
            current = nullptr;
            return;
        }
        Sleep(kPoll);
    }
    GiveUp("the dialog stayed open");
}

const DWORD kFlagMask = WS_TABSTOP | WS_GROUP | WS_DISABLED | WS_VSCROLL | WS_HSCROLL;
const DWORD kEditMask =
    ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN;

// A control's class by its template atom, and the part of its style's low word that tells its type.
struct ClassTraits {
    const char* name;
    DWORD typeMask;
};

ClassTraits TraitsOf(uint16_t atom) {
    switch (atom) {
    case kButtonAtom:
        return {"Button", BS_TYPEMASK};
    case kEditAtom:
        return {"Edit", kEditMask};
    case kStaticAtom:
        return {"Static", SS_TYPEMASK};
    }
    return {"", 0};
}

void CheckControl(HWND control, size_t index, const ExpectedControl& want) {
    std::string where = "control #" + std::to_string(index + 1);
    int id = int(short(GetDlgCtrlID(control)));
    std::string className = ClassOf(control);
    LONG style = GetWindowLongA(control, GWL_STYLE);
    LONG exStyle = GetWindowLongA(control, GWL_EXSTYLE);
    std::string text = TextOf(control);
    bool icon = want.text == nullptr;
    printf("  #%zu id=%d %s style=0x%08lx %s\n", index + 1, id, className.c_str(),
           (unsigned long)style, icon ? "(icon)" : Shown(text).c_str());

    ClassTraits traits = TraitsOf(want.atom);
    if (id != want.id)
        Fail(where + ": id " + std::to_string(id) + ", expected " + std::to_string(want.id));
    if (lstrcmpiA(className.c_str(), traits.name) != 0)
        Fail(where + ": class " + className + ", expected " + traits.name);
    if ((style & (WS_CHILD | WS_VISIBLE)) != (WS_CHILD | WS_VISIBLE))
        Fail(where + ": not a visible child");
    if (DWORD(style) & WS_POPUP)
        Fail(where + ": a popup");
    if ((DWORD(style) & traits.typeMask) != (want.style & traits.typeMask))
        Fail(where + ": wrong type bits in its style");
    if ((DWORD(style) & kFlagMask) != (want.style & kFlagMask))
        Fail(where + ": wrong tab stop, group, disabled or scroll bar flags");
    bool edit = want.atom == kEditAtom;
    if ((want.style & WS_BORDER) && !(style & WS_BORDER) && !(exStyle & WS_EX_CLIENTEDGE))
        Fail(where + ": no border");
    if (!icon && !edit && !want.filledAtRunTime && text != want.text)
        Fail(where + ": text " + Quote(text) + ", expected " + Quote(want.text));
    if (icon) {
        DWORD_PTR shown = 0;
        SendMessageTimeoutA(control, STM_GETICON, 0, 0, SMTO_NORMAL, kPatience, &shown);
        if (shown == 0)
            Fail(where + ": shows no icon");
    }
}

void CheckCentred() {
    RECT dialog;
    RECT desktop;
    GetWindowRect(current, &dialog);
    GetWindowRect(GetDesktopWindow(), &desktop);
    LONG width = dialog.right - dialog.left;
    LONG height = dialog.bottom - dialog.top;
    LONG x = (desktop.right - width - desktop.left) / 2;
    LONG y = (desktop.bottom - height - desktop.top) / 2;
    printf("  at (%ld, %ld) size %ld x %ld on a desktop of %ld x %ld\n", dialog.left, dialog.top,
           width, height, desktop.right - desktop.left, desktop.bottom - desktop.top);
    if (dialog.left != x || dialog.top != y)
        Fail("not centred: expected (" + std::to_string(x) + ", " + std::to_string(y) + ")");
}

void CheckDialog(const ExpectedDialog& table) {
    current = WaitForDialog(table.title);
    printf("dialog %s %s\n", table.name, Quote(table.title).c_str());
    bool closeBox = (table.style & WS_SYSMENU) != 0;
    LONG style = GetWindowLongA(current, GWL_STYLE);
    if ((style & (WS_POPUP | WS_CAPTION)) != (WS_POPUP | WS_CAPTION))
        Fail("the dialog is not a popup with a caption");
    if (bool(style & WS_SYSMENU) != closeBox)
        Fail(closeBox ? "the dialog has no close box" : "the dialog has a close box");
    CheckCentred();

    size_t index = 0;
    for (HWND child = GetWindow(current, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT), ++index) {
        if (index < table.controls.size())
            CheckControl(child, index, table.controls[index]);
        else
            printf("  #%zu extra %s %s\n", index + 1, ClassOf(child).c_str(),
                   Shown(TextOf(child)).c_str());
    }
    if (index != table.controls.size())
        Fail(std::to_string(index) + " controls, expected " +
             std::to_string(table.controls.size()));
}

void CheckText(int id, const std::string& expected) {
    std::string text = TextOf(Control(id));
    printf("text %d %s\n", id, Shown(text).c_str());
    if (text != expected)
        Fail("control " + std::to_string(id) + ": expected " + Quote(expected));
}

std::string FileText(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        GiveUp(std::string("cannot read ") + path);
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    fclose(file);
    return bytes;
}

void CheckTextFile(int id, const char* path) {
    std::string text = TextOf(Control(id));
    std::string expected = FileText(path);
    printf("text %d is %zu bytes\n", id, text.size());
    if (text != expected)
        Fail("control " + std::to_string(id) + ": not the " + std::to_string(expected.size()) +
             " bytes of " + path);
}

void CheckFlag(const char* what, int id, bool actual, const char* expected) {
    printf("%s %d %d\n", what, id, actual ? 1 : 0);
    if (actual != (strcmp(expected, "1") == 0))
        Fail(std::string(what) + " " + std::to_string(id) + ": expected " + expected);
}

void Click(int id) {
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutA(Control(id), BM_CLICK, 0, 0, SMTO_NORMAL, kPatience, &ignored))
        GiveUp("no answer to a click on " + std::to_string(id));
}

void Press(int id) {
    PostMessageA(Control(id), BM_CLICK, 0, 0);
}

void Key(int id, const char* name) {
    WPARAM key = strcmp(name, "escape") == 0 ? VK_ESCAPE : VK_RETURN;
    HWND target = id == 0 ? current : Control(id);
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, LPARAM(0xC0000001));
}

void ExpectMessage(const std::string& text) {
    current = WaitForDialog("Install error");
    printf("message box\n");
    CheckText(kMessageTextId, text);
    Press(IDOK);
    WaitUntilGone();
}

// Splits "ID:REST" into its two parts.
int IdOf(const char* argument, const char** rest) {
    char* end = nullptr;
    long id = strtol(argument, &end, 10);
    if (end == argument || (*end != ':' && *end != '\0'))
        GiveUp(std::string("malformed step argument ") + argument);
    *rest = *end == ':' ? end + 1 : end;
    return int(id);
}

void NeedDialog(const std::string& step) {
    if (current == nullptr)
        GiveUp(step + " with no dialog");
}

void TypeCharacters(int id, const wchar_t* text) {
    HWND control = Control(id);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(control, EM_SETSEL, 0, -1, SMTO_NORMAL, kPatience, &ignored);
    for (const wchar_t* c = text; *c != L'\0'; ++c)
        SendMessageTimeoutW(control, WM_CHAR, WPARAM(*c), 1, SMTO_NORMAL, kPatience, &ignored);
}

// step, and the same argument as Unicode for the steps that type.
void Run(const std::string& step, const wchar_t* wideStep) {
    size_t equals = step.find('=');
    std::string verb = step.substr(0, equals);
    const char* argument = equals == std::string::npos ? "" : step.c_str() + equals + 1;
    const char* rest = nullptr;
    if (verb == "dialog") {
        const ExpectedDialog* table = FindExpectedDialog(argument);
        if (table == nullptr)
            GiveUp(std::string("no table for ") + argument);
        CheckDialog(*table);
        return;
    }
    if (verb == "wait") {
        current = WaitForDialog(Unescape(argument).c_str());
        printf("dialog %s\n", Quote(Unescape(argument)).c_str());
        return;
    }
    if (verb == "message") {
        ExpectMessage(Unescape(argument));
        return;
    }
    NeedDialog(step);
    if (verb == "text") {
        int id = IdOf(argument, &rest);
        CheckText(id, Unescape(rest));
    } else if (verb == "textfile") {
        int id = IdOf(argument, &rest);
        CheckTextFile(id, rest);
    } else if (verb == "checked") {
        int id = IdOf(argument, &rest);
        CheckFlag("checked", id, IsDlgButtonChecked(current, id) == BST_CHECKED, rest);
    } else if (verb == "enabled") {
        int id = IdOf(argument, &rest);
        CheckFlag("enabled", id, IsWindowEnabled(Control(id)) != FALSE, rest);
    } else if (verb == "type") {
        int id = IdOf(argument, &rest);
        std::string text = Unescape(rest);
        printf("type %d %s\n", id, Quote(text).c_str());
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(Control(id), WM_SETTEXT, 0, LPARAM(text.c_str()), SMTO_NORMAL,
                            kPatience, &ignored);
    } else if (verb == "chars") {
        int id = IdOf(argument, &rest);
        printf("chars %d\n", id);
        const wchar_t* text = wcschr(wideStep, L':');
        TypeCharacters(id, text != nullptr ? text + 1 : L"");
    } else if (verb == "click") {
        int id = IdOf(argument, &rest);
        printf("click %d\n", id);
        Click(id);
    } else if (verb == "press") {
        int id = IdOf(argument, &rest);
        printf("press %d\n", id);
        Press(id);
    } else if (verb == "ends") {
        int id = IdOf(argument, &rest);
        printf("press %d\n", id);
        Press(id);
        WaitUntilGone();
    } else if (verb == "key") {
        int id = IdOf(argument, &rest);
        printf("key %d %s\n", id, rest);
        Key(id, rest);
    } else if (verb == "close") {
        printf("close box\n");
        PostMessageA(current, WM_SYSCOMMAND, SC_CLOSE, 0);
        WaitUntilGone();
    } else if (verb == "gone") {
        WaitUntilGone();
    } else {
        GiveUp("unknown step " + step);
    }
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    int wideCount = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    for (int i = 1; i < argc; ++i)
        Run(argv[i], wide != nullptr && i < wideCount ? wide[i] : L"");
    printf(failures == 0 ? "all checks held\n" : "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
