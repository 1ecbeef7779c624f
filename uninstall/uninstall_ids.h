// Resource and control ids of the uninstaller's resource script and its dialog procedures.
#pragma once

#define IDD_CONFIRM_REMOVAL 150
#define IDD_REMOVAL_DONE 151

#define IDC_CONFIRM_TEXT 1100
#define IDC_DONE_TEXT 1101
#define IDC_KEPT_LIST 1102
