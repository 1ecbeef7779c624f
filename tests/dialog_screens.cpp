// Writes docs/dialogs.md: the installer's dialogs as the terminal dialog manager draws them from
// the installer's own templates. A test checks that the committed file is what this writes.
#include <stdio.h>

#include <string>

#include "common/show_error.h"
#include "common/windows_api.h"
#include "platform/test_hooks.h"
#include "resources/resource_ids.h"
#include "setup/dialog_procedures.h"
#include "common/setup_options.h"

namespace {

// Prints the dialog alone, on a desktop just its size.
void PrintDialog(TestDialog& dialog) {
    RECT rect;
    GetWindowRect(dialog.window(), &rect);
    RECT desktop{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    SetDesktopRectForTesting(&desktop);
    MoveWindow(dialog.window(), 0, 0, desktop.right, desktop.bottom, TRUE);
    printf("```text\n");
    for (const std::string& line : dialog.screen())
        printf("%s\n", line.c_str());
    printf("```\n");
    SetDesktopRectForTesting(nullptr);
    dialog.Press(DialogKey::Escape);
}

void Section(const char* heading, const char* note) {
    printf("\n## %s\n\n%s\n\n", heading, note);
}

} // namespace

int main() {
    moduleInstance = GetModuleHandleA(nullptr);
    CopyPath(setupOptions.installDir, kDefaultInstallDir);
    SetDialogDriverForTesting(PrintDialog);
    printf(
        "# The installer's dialogs in a terminal\n\n"
        "The POSIX build draws the installer's five dialogs from the same compiled templates as\n"
        "the Windows build, one dialog unit being a quarter of a character cell across and an\n"
        "eighth of one down. These are text captures of them as they open (written by\n"
        "`build/posix/dialog-screens`; a test checks that this file is current). In a terminal\n"
        "the frames are line graphics, the focused control is in reverse video and the default\n"
        "button in bold; `[> <]` marks the button that Enter presses.\n\n"
        "Keys: Tab and Shift-Tab move between controls, Enter presses the marked button, Space\n"
        "presses the focused button or ticks the focused box, Escape is Cancel, F4 (or Alt-F4)\n"
        "works the close box `[X]` of the dialogs that have one; arrows, Home, End, Page Up and\n"
        "Page Down scroll the licence text and move in the directory box. The mouse clicks\n"
        "buttons, boxes and the close box, and its wheel scrolls the licence text. The licence\n"
        "dialog needs a terminal of 86 x 29 cells to be seen whole; a smaller one clips it.\n");
    Section("End User License Agreement (134)",
            "Shown first; Accept goes on, Cancel ends the run.");
    ShowDialog(IDD_LICENSE, LicenseDialogProc);
    Section("Trawlix installation (129)",
            "The install directory and the shortcuts; the program-group box is greyed.");
    ShowDialog(IDD_OPTIONS, OptionsDialogProc);
    Section("Trawlix Installation Help (131)", "Opened on top of the options by Help.");
    ShowDialog(IDD_HELP, SimpleDialogProc);
    Section("Destination already exists! (133)", "When the chosen directory exists.");
    ShowDialog(IDD_REPLACE, SimpleDialogProc);
    Section("Installation Complete (132)", "The end of a successful installation.");
    ShowDialog(IDD_COMPLETE, SimpleDialogProc);
    Section("Install error", "A message box, here the one for a directory that can't be made.");
    ShowError("Error creating installation directory\n\nPlease try a different name");
    return 0;
}
