// Writes docs/dialogs.md: the installer's dialogs as the terminal dialog manager draws them from
// the installer's own templates. A test checks that the committed file is what this writes.
#include <stdio.h>

#include <string>

#include "common/show_error.h"
#include "common/windows_api.h"
#include "posix/testing/test_hooks.h"
#include "resources/resource_ids.h"
#include "setup/dialog_procedures.h"
#include "setup/setup_options.h"
#include "tests/support/desktop_sizes.h"

namespace {

DesktopSize shownOn;

// Prints the screen of a terminal of the size being shown, the dialog centred on it.
void PrintDialog(TestDialog& dialog) {
    printf("On %d x %d:\n\n```text\n", shownOn.cols, shownOn.rows);
    for (const std::string& line : dialog.screen())
        printf("%s\n", line.c_str());
    printf("```\n\n");
    dialog.Press(DialogKey::Escape);
}

template <typename Show> void Section(const char* heading, const char* note, Show show) {
    printf("\n## %s\n\n%s\n\n", heading, note);
    for (const DesktopSize& size : kShownTerminals) {
        shownOn = size;
        RECT desktop{0, 0, size.cols, size.rows};
        SetDesktopRectForTesting(&desktop);
        show();
    }
    SetDesktopRectForTesting(nullptr);
}

void ShowTemplate(int id, DLGPROC procedure) {
    ShowDialog(id, procedure);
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
        "eighth of one down. A dialog that does not fit the terminal so is laid out smaller:\n"
        "fewer cells for its gaps, the licence box showing fewer lines, its text wrapped\n"
        "narrower, so that every control, label and text is seen whole down to a terminal of\n"
        "%d x %d cells; a smaller terminal clips the dialog. When the terminal is resized, the\n"
        "open dialogs are laid out again for it and centred on it.\n\n"
        "These are text captures of the terminal as each dialog opens on it, at %d x %d (the\n"
        "usual default), %d x %d and %d x %d (written by `build/posix/dialog-screens`; a test\n"
        "checks that this file is current). In a terminal the frames are line graphics, the\n"
        "focused control is in reverse video and the default button in bold; `[> <]` marks\n"
        "the button that Enter presses.\n\n"
        "Keys: Tab and Shift-Tab move between controls, Enter presses the marked button, Space\n"
        "presses the focused button or ticks the focused box, Escape is Cancel, F4 (or Alt-F4)\n"
        "works the close box `[X]` of the dialogs that have one; arrows, Home, End, Page Up and\n"
        "Page Down scroll the licence text and move in the directory box. The mouse clicks\n"
        "buttons, boxes and the close box, and its wheel scrolls the licence text.\n",
        kSmallestWholeTerminal.cols, kSmallestWholeTerminal.rows, kDefaultTerminal.cols,
        kDefaultTerminal.rows, kRoomyTerminal.cols, kRoomyTerminal.rows,
        kSmallestWholeTerminal.cols, kSmallestWholeTerminal.rows);
    Section("End User License Agreement (134)", "Shown first; Accept goes on, Cancel ends the run.",
            [] { ShowTemplate(IDD_LICENSE, LicenseDialogProc); });
    Section("Trawlix installation (129)",
            "The install directory and the shortcuts; the program-group box is greyed.",
            [] { ShowTemplate(IDD_OPTIONS, OptionsDialogProc); });
    Section("Trawlix Installation Help (131)", "Opened on top of the options by Help.",
            [] { ShowTemplate(IDD_HELP, OkCancelDialogProc); });
    Section("Destination already exists! (133)", "When the chosen directory exists.",
            [] { ShowTemplate(IDD_REPLACE, OkCancelDialogProc); });
    Section("Installation Complete (132)", "The end of a successful installation.",
            [] { ShowTemplate(IDD_COMPLETE, OkCancelDialogProc); });
    Section("Install error", "A message box, here the one for a directory that can't be made.", [] {
        ShowError("Error creating installation directory\n\nPlease try a different name");
    });
    return 0;
}
