// The sample payload's application: a window that says what it is, so that every link the
// installer makes opens something real.
#include <windows.h>

#include "tools/sample_app/sample_app_ids.h"

namespace {

INT_PTR CALLBACK SampleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        EndDialog(dialog, 0);
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return int(
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SAMPLE_APP), nullptr, SampleDialogProc, 0));
}
