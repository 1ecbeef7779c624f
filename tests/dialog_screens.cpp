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
        "%d x %d cells. On a lower terminal (down to 40 x 12 and below) the dialog keeps its\n"
        "buttons' row in view at its foot and scrolls the rest above it: to the focused control,\n"
        "by Page Up and Page Down, Home and End where the focus is on a button or box, and by the\n"
        "wheel; a `^` or `v` in the frame says there is more above or below. When the terminal is\n"
        "resized, the open dialogs are laid out again for it and centred on it. A terminal that\n"
        "can't put its cursor on a cell (`dumb`, a hard-copy one) gets no dialogs: the installer\n"
        "says it could not show them and changes nothing.\n\n"
        "These are text captures of the terminal as each dialog opens on it, at %d x %d (the\n"
        "usual default), %d x %d and %d x %d (written by `build/posix/dialog-screens`; a test\n"
        "checks that this file is current). In a terminal the frames are line graphics, the\n"
        "focused control is in reverse video and the default button in bold; `[> <]` marks\n"
        "the button that Enter presses, a doubled frame (`=` here) the focused licence box, and\n"
        "`[-]` a greyed check box. Where the terminal has colours the dialogs are grey with a "
        "blue\n"
        "caption and blue selection, white or cyan edit fields and grey greyed text; `NO_COLOR`\n"
        "set to anything but an empty value keeps them in the terminal's own colours. Texts keep\n"
        "a blank cell from the frame wherever the dialog has room for it.\n\n"
        "Keys: Tab and Shift-Tab move between controls; the arrows move within a group of\n"
        "controls as on Windows (from one control with `WS_GROUP` to the next): between Accept,\n"
        "Cancel and the licence box, between Install and Cancel, between REPLACE and Cancel, and\n"
        "from Help to the directory box; each check box is a group of its own. Enter presses the\n"
        "marked button, Space presses the focused button or ticks the focused box, Escape is\n"
        "Cancel, F4 or Alt-F4 works the close box `[X]` of the dialogs that have one (Alt-F4 as\n"
        "xterm and tmux send it, `ESC [ 1 ; 3 S`, and as ESC before F4, the way screen, rxvt and\n"
        "the Linux console send it). In the licence box and the directory box the arrows, Home,\n"
        "End, Page Up and Page Down scroll the text and move the caret. A typed byte that the\n"
        "locale's encoding can't decode is dropped. The mouse clicks buttons, boxes and the close\n"
        "box, and its wheel scrolls the licence text.\n",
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
