// The dialog manager: modal dialogs from dialog templates, their controls and message boxes.
#pragma once

#include "posix/api/win_types.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_CLOSE 0x0010

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0
#define BST_CHECKED 1

#define IDOK 1
#define IDCANCEL 2
#define IDRETRY 4

#define MB_OK 0x00000000L
#define MB_RETRYCANCEL 0x00000005L

// Runs the dialog of template `templateName` modally and returns the value given to EndDialog,
// or -1 when the dialog can't be created (no template, no terminal).
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetDlgItemTextA(HWND dialog, int controlId, LPCSTR text);
LRESULT SendDlgItemMessageA(HWND dialog, int controlId, UINT message, WPARAM wParam, LPARAM lParam);
UINT IsDlgButtonChecked(HWND dialog, int buttonId);
HWND GetDlgItem(HWND dialog, int controlId);
int GetWindowTextA(HWND window, LPSTR text, int maxCount);
BOOL GetWindowRect(HWND window, LPRECT rect);
HWND GetDesktopWindow();
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);

// Shows text with caption and an OK button; returns IDOK once it is closed. With MB_RETRYCANCEL
// the buttons are Retry and Cancel, and it gives IDRETRY or IDCANCEL (Escape, the close box, or
// no screen to ask on).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
