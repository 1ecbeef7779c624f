// Runs the POSIX build's whole installation of an installer file as a user who only presses
// Enter would, or who first types TYPED (UTF-8; a BackSpace character erases one) over the
// directory: each dialog and message box is taken by its positive button, and the options
// dialog, should it come again, by Cancel. The machine is the prefix named by WINEPREFIX. The
// Windows build's tests install the same file under Wine and compare the two machines.
//   posix-reference-install INSTALLER [TYPED]
#include <stdio.h>

#include <string>

#include "common/windows_api.h"
#include "posix/testing/test_hooks.h"
#include "resources/resource_ids.h"
#include "setup/setup_driver.h"

namespace {

bool FocusOn(TestDialog& dialog, int id) {
    for (size_t tabs = 0; tabs <= dialog.controls().size(); ++tabs) {
        for (const TestControl& control : dialog.controls())
            if (control.id == id && control.focused)
                return true;
        dialog.Press(DialogKey::Tab);
    }
    return false;
}

void Type(TestDialog& dialog, const std::string& typed) {
    size_t start = 0;
    while (start <= typed.size()) {
        size_t backspace = typed.find('\b', start);
        dialog.Type(typed.substr(start, backspace - start));
        if (backspace == std::string::npos)
            break;
        dialog.Press(DialogKey::Backspace);
        start = backspace + 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: posix-reference-install INSTALLER [TYPED]\n");
        return 2;
    }
    std::string typed = argc == 3 ? argv[2] : "";
    int optionsShown = 0;
    SetModuleFileForTesting(argv[1]);
    SetDialogDriverForTesting([&](TestDialog& dialog) {
        fprintf(stderr, "%s\n", dialog.title().c_str());
        bool options = false;
        for (const TestControl& control : dialog.controls())
            options = options || control.id == IDC_INSTALL_DIR;
        if (options && ++optionsShown > 1) {
            dialog.ClickControl(IDCANCEL);
            return;
        }
        if (options && !typed.empty()) {
            if (!FocusOn(dialog, IDC_INSTALL_DIR)) {
                fprintf(stderr, "the directory box never has the focus\n");
                return;
            }
            Type(dialog, typed);
        }
        dialog.ClickControl(IDOK);
    });
    return SetupDriver(GetModuleHandleA(nullptr));
}
