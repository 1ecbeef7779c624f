// Resource and control ids, shared by the resource script and the dialog procedures.
#pragma once

#define IDD_OPTIONS 129
#define IDI_INSTALLER 130
#define IDD_HELP 131
#define IDD_COMPLETE 132
#define IDD_REPLACE 133
#define IDD_LICENSE 134
#define IDR_LICENSE_TEXT 144

#define IDC_START_MENU_SHORTCUT 1000
#define IDC_PROGRAM_GROUP 1001
#define IDC_DESKTOP_SHORTCUT 1002
#define IDC_INSTALL_DIR 1003
#define IDC_HELP_BUTTON 1004
#define IDC_LICENSE_TEXT 1006
