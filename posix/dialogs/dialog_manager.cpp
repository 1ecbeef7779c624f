// The Windows dialog calls over the dialog model. A dialog's window handle is the address of its
// open record, a control's the address of its Control, and the desktop's that of a static
// object standing for the terminal.
#include "posix/api/dialog_manager.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "posix/dialogs/dialog_hooks.h"
#include "posix/dialogs/dialog_model.h"
#include "posix/dialogs/dialog_loader.h"
#include "posix/dialogs/terminal_screen.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"

void (*dialogStandIn)(OpenDialog& dialog) = nullptr;
const RECT* desktopStandIn = nullptr;

namespace {

// Bottom first; the last one has the keyboard.
std::vector<OpenDialog*> openDialogs;
char desktopWindow;

// Cells of a desktop that no terminal measures, while a test driver stands in for one.
constexpr RECT kDriverDesktop = {0, 0, 100, 34};

bool Driven() {
    return dialogStandIn != nullptr;
}

OpenDialog* DialogOf(HWND window) {
    for (OpenDialog* dialog : openDialogs)
        if (HandleOf(dialog) == window)
            return dialog;
    return nullptr;
}

Control* ControlOf(HWND window) {
    for (OpenDialog* dialog : openDialogs)
        for (Control& control : dialog->model.controls())
            if (reinterpret_cast<HWND>(&control) == window)
                return &control;
    return nullptr;
}

Control* ItemOf(HWND dialog, int id) {
    OpenDialog* open = DialogOf(dialog);
    return open != nullptr ? open->model.Find(id) : nullptr;
}

RECT DesktopRect() {
    if (desktopStandIn != nullptr)
        return *desktopStandIn;
    if (terminal_screen::Rows() > 0)
        return RECT{0, 0, terminal_screen::Cols(), terminal_screen::Rows()};
    return kDriverDesktop;
}

// Lays the dialog out for the desktop it has now and centres it there.
void FitToDesktop(DialogModel& model) {
    RECT desktop = DesktopRect();
    model.Fit(desktop.right - desktop.left, desktop.bottom - desktop.top);
    RECT box = model.windowRect();
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    model.Move((desktop.right - width - desktop.left) / 2,
               (desktop.bottom - height - desktop.top) / 2, width, height);
}

void RunInTerminal(OpenDialog& dialog) {
    while (!dialog.model.ended()) {
        terminal_screen::Show(Compose(), dialog.model.CaretCell());
        Input input{InputKind::Tab};
        terminal_screen::Event event = terminal_screen::Next(input);
        if (event == terminal_screen::Event::Lost) {
            dialog.model.End(-1);
        } else if (event == terminal_screen::Event::Resized) {
            for (OpenDialog* open : openDialogs)
                FitToDesktop(open->model);
        } else {
            Deliver(dialog, input);
        }
    }
}

// Shows a dialog that is set up and takes its answer: from the test driver when there is one,
// else from the terminal. The terminal is given back once no dialog is left open.
INT_PTR RunModal(OpenDialog& dialog, LPARAM initParam) {
    openDialogs.push_back(&dialog);
    void (*standIn)(OpenDialog&) = dialogStandIn;
    bool onTerminal = standIn == nullptr;
    if (onTerminal && !terminal_screen::Open()) {
        openDialogs.pop_back();
        return -1;
    }
    RECT desktop = DesktopRect();
    dialog.model.Fit(desktop.right - desktop.left, desktop.bottom - desktop.top);
    HWND first =
        dialog.model.focus() >= 0
            ? reinterpret_cast<HWND>(&dialog.model.controls()[size_t(dialog.model.focus())])
            : nullptr;
    dialog.procedure(HandleOf(&dialog), WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    if (!dialog.model.ended()) {
        if (onTerminal) {
            RunInTerminal(dialog);
        } else {
            standIn(dialog);
            if (!dialog.model.ended())
                dialog.model.End(-1);
        }
    }
    openDialogs.pop_back();
    if (onTerminal && openDialogs.empty())
        terminal_screen::Close();
    return dialog.model.result();
}

bool CanShow() {
    return Driven() || terminal_screen::Available();
}

INT_PTR CALLBACK MessageBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL || wParam == IDRETRY))
        EndDialog(window, INT_PTR(wParam));
    return FALSE;
}

// A message box is a dialog of its own: the text above a centred OK button, or Retry and Cancel.
DialogLayout MessageBoxLayout(const std::u32string& text, const std::u32string& caption,
                              bool retryCancel) {
    int textWidth = 0;
    int lines = 1;
    int current = 0;
    for (char32_t c : text) {
        if (c == U'\n') {
            ++lines;
            current = 0;
        } else {
            textWidth = std::max(textWidth, ++current);
        }
    }
    int cells = std::max({textWidth + 4, int(caption.size()) + 14, 16});
    DialogLayout layout;
    layout.style = WS_SYSMENU;
    layout.title = caption;
    layout.cx = cells * 4;
    layout.cy = (lines + 4) * 8;
    layout.controls.push_back(
        ControlLayout{-1, "STATIC", SS_LEFT, text, 8, 8, textWidth * 4, lines * 8});
    int buttonCells = 8;
    if (!retryCancel) {
        layout.controls.push_back(ControlLayout{IDOK, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP,
                                                U"OK", (cells - buttonCells) / 2 * 4,
                                                (lines + 2) * 8, buttonCells * 4, 8});
        return layout;
    }
    cells = std::max(cells, 2 * buttonCells + 6);
    layout.cx = cells * 4;
    int left = (cells - 2 * buttonCells - 2) / 2;
    layout.controls.push_back(ControlLayout{IDRETRY, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP,
                                            U"Retry", left * 4, (lines + 2) * 8, buttonCells * 4,
                                            8});
    layout.controls.push_back(ControlLayout{IDCANCEL, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP,
                                            U"Cancel", (left + buttonCells + 2) * 4,
                                            (lines + 2) * 8, buttonCells * 4, 8});
    return layout;
}

} // namespace

HWND HandleOf(OpenDialog* dialog) {
    return reinterpret_cast<HWND>(dialog);
}

CharGrid Compose() {
    RECT desktop = DesktopRect();
    CharGrid grid(desktop.bottom - desktop.top, desktop.right - desktop.left);
    for (const OpenDialog* dialog : openDialogs)
        dialog->model.Draw(grid);
    return grid;
}

void Deliver(OpenDialog& dialog, const Input& input) {
    if (dialog.model.ended())
        return;
    std::optional<Command> command = dialog.model.Handle(input);
    if (!command)
        return;
    LPARAM from = 0;
    if (command->controlIndex >= 0)
        from = reinterpret_cast<LPARAM>(&dialog.model.controls()[size_t(command->controlIndex)]);
    dialog.procedure(HandleOf(&dialog), WM_COMMAND, command->wParam, from);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND, DLGPROC dialogProc,
                        LPARAM initParam) {
    if (dialogProc == nullptr)
        return -1;
    if (!CanShow()) {
        static bool told = false;
        if (!told)
            fprintf(stderr, "There is no terminal to show the dialogs in: run the program in "
                            "one, or with /S to run it without dialogs.\n");
        told = true;
        return -1;
    }
    std::optional<DialogLayout> layout = LoadDialogLayout(instance, templateName);
    if (!layout)
        return -1;
    OpenDialog dialog{DialogModel(*layout), dialogProc, false};
    return RunModal(dialog, initParam);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    OpenDialog* open = DialogOf(dialog);
    if (open == nullptr)
        return FALSE;
    open->model.End(result);
    return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int controlId, LPCSTR text) {
    OpenDialog* open = DialogOf(dialog);
    Control* control = open != nullptr ? open->model.Find(controlId) : nullptr;
    if (control == nullptr)
        return FALSE;
    open->model.SetText(*control, text != nullptr ? AnsiToChars(text, strlen(text)) : U"");
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int controlId, UINT message, WPARAM wParam, LPARAM) {
    Control* control = ItemOf(dialog, controlId);
    if (control == nullptr || control->kind != ControlKind::CheckBox)
        return 0;
    if (message == BM_SETCHECK)
        control->checked = wParam == BST_CHECKED;
    else if (message == BM_GETCHECK)
        return control->checked ? BST_CHECKED : BST_UNCHECKED;
    return 0;
}

UINT IsDlgButtonChecked(HWND dialog, int buttonId) {
    return UINT(SendDlgItemMessageA(dialog, buttonId, BM_GETCHECK, 0, 0));
}

HWND GetDlgItem(HWND dialog, int controlId) {
    return reinterpret_cast<HWND>(ItemOf(dialog, controlId));
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    if (text == nullptr || maxCount <= 0)
        return 0;
    std::u32string source;
    if (const Control* control = ControlOf(window))
        source = control->text;
    else if (const OpenDialog* dialog = DialogOf(window))
        source = dialog->model.title();
    // The text in the machine's code page, as many whole characters as fit before the zero.
    size_t length = 0;
    for (char32_t c : source) {
        std::string bytes = CharsToAnsi(std::u32string(1, c));
        if (length + bytes.size() > size_t(maxCount) - 1)
            break;
        memcpy(text + length, bytes.data(), bytes.size());
        length += bytes.size();
    }
    text[length] = '\0';
    return int(length);
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    if (rect == nullptr)
        return FALSE;
    if (window == GetDesktopWindow()) {
        *rect = DesktopRect();
        return TRUE;
    }
    OpenDialog* open = DialogOf(window);
    if (open == nullptr)
        return FALSE;
    *rect = open->model.windowRect();
    return TRUE;
}

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(&desktopWindow);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    OpenDialog* open = DialogOf(window);
    if (open == nullptr)
        return FALSE;
    open->model.Move(x, y, width, height);
    return TRUE;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    bool retryCancel = (type & 0xF) == MB_RETRYCANCEL;
    const char* shownText = text != nullptr ? text : "";
    const char* shownCaption = caption != nullptr ? caption : "Error";
    std::u32string chars = AnsiToChars(shownText, strlen(shownText));
    std::u32string captionChars = AnsiToChars(shownCaption, strlen(shownCaption));
    // Whatever can't be put on a screen goes to stderr; a test driver's boxes go there as well.
    bool onScreen = Driven() || (terminal_screen::Available() && terminal_screen::Open());
    if (!onScreen || Driven())
        fprintf(stderr, "%s: %s\n", CharsToUtf8(captionChars).c_str(), CharsToUtf8(chars).c_str());
    if (!onScreen)
        return retryCancel ? IDCANCEL : IDOK;
    OpenDialog dialog{DialogModel(MessageBoxLayout(chars, captionChars, retryCancel)),
                      MessageBoxProcedure, true};
    FitToDesktop(dialog.model);
    INT_PTR answer = RunModal(dialog, 0);
    return retryCancel ? (answer == IDRETRY ? IDRETRY : IDCANCEL) : IDOK;
}
