#include "setup/dialog_procedures.h"

#include <stdlib.h>
#include <string.h>

#include "resources/resource_ids.h"
#include "setup/setup_options.h"

const char kNoDialogMessage[] = "The installer could not show its dialogs.\n"
                                "Installation aborted; nothing was changed.";

INT_PTR ShowDialog(int templateId, DLGPROC procedure) {
    return DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(templateId), nullptr, procedure, 0);
}

namespace {

// The licence resource holds no terminating zero, so it is copied into a buffer that has one.
void ShowLicenseText(HWND dialog) {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(IDR_LICENSE_TEXT), "BINTXT");
    if (found == nullptr)
        return;
    HGLOBAL loaded = LoadResource(self, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return;
    DWORD size = SizeofResource(self, found);
    char* text = static_cast<char*>(malloc(size_t(size) + 1));
    if (text == nullptr)
        return;
    memcpy(text, bytes, size);
    text[size] = '\0';
    SetDlgItemTextA(dialog, IDC_LICENSE_TEXT, text);
    free(text);
}

void FillOptions(HWND dialog) {
    SetDlgItemTextA(dialog, IDC_INSTALL_DIR, setupOptions.installDir);
    SendDlgItemMessageA(dialog, IDC_DESKTOP_SHORTCUT, BM_SETCHECK,
                        setupOptions.desktopShortcut ? BST_CHECKED : BST_UNCHECKED, 0);
    SendDlgItemMessageA(dialog, IDC_START_MENU_SHORTCUT, BM_SETCHECK,
                        setupOptions.startMenuShortcut ? BST_CHECKED : BST_UNCHECKED, 0);
}

void StoreOptions(HWND dialog) {
    setupOptions.desktopShortcut = IsDlgButtonChecked(dialog, IDC_DESKTOP_SHORTCUT) ? 1 : 0;
    setupOptions.startMenuShortcut = IsDlgButtonChecked(dialog, IDC_START_MENU_SHORTCUT) ? 1 : 0;
    GetWindowTextA(GetDlgItem(dialog, IDC_INSTALL_DIR), setupOptions.installDir, MAX_PATH);
}

} // namespace

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        ShowLicenseText(dialog);
    return OkCancelDialogProc(dialog, message, wParam, lParam);
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        FillOptions(dialog);
    else if (message == WM_COMMAND && wParam == IDOK)
        StoreOptions(dialog);
    else if (message == WM_COMMAND && wParam == IDC_HELP_BUTTON)
        ShowDialog(IDD_HELP, OkCancelDialogProc);
    return OkCancelDialogProc(dialog, message, wParam, lParam);
}
