/*
 * Answers the dialog calls with fixed failure or zero values and opens no window; message boxes
 * become a line on stderr.
 */
#include "platform/dialogs.h"

#include <stdio.h>

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
    return -1;
}
BOOL EndDialog(HWND, INT_PTR) {
    return FALSE;
}
BOOL SetDlgItemTextA(HWND, int, LPCSTR) {
    return FALSE;
}
LRESULT SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) {
    return 0;
}
UINT IsDlgButtonChecked(HWND, int) {
    return 0;
}
HWND GetDlgItem(HWND, int) {
    return nullptr;
}
// Leaves an empty string, so the buffer can be read even though nothing was fetched.
int GetWindowTextA(HWND, LPSTR text, int maxCount) {
    if (maxCount > 0)
        text[0] = '\0';
    return 0;
}
BOOL GetWindowRect(HWND, LPRECT) {
    return FALSE;
}
HWND GetDesktopWindow() {
    return nullptr;
}
BOOL MoveWindow(HWND, int, int, int, int, BOOL) {
    return FALSE;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    fprintf(stderr, "%s: %s\n", caption, text);
    return IDOK;
}
