#include "common/dialog_box.h"

#include <stdint.h>

void CenterDialog(HWND dialog) {
    RECT dialogRect;
    RECT desktopRect;
    GetWindowRect(dialog, &dialogRect);
    GetWindowRect(GetDesktopWindow(), &desktopRect);
    int32_t width = dialogRect.right - dialogRect.left;
    int32_t height = dialogRect.bottom - dialogRect.top;
    int32_t x = (desktopRect.right - width - desktopRect.left) / 2;
    int32_t y = (desktopRect.bottom - height - desktopRect.top) / 2;
    MoveWindow(dialog, x, y, width, height, TRUE);
}

INT_PTR CALLBACK OkCancelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        CenterDialog(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDOK)
        EndDialog(dialog, 1);
    else if (message == WM_COMMAND && wParam == IDCANCEL)
        EndDialog(dialog, 0);
    return FALSE;
}
