#include "tests/dialog_tables.h"

#include <string.h>

#include "resources/resource_ids.h"
#include "resources/window_styles.h"
#include "tools/sample_app/sample_app_ids.h"
#include "uninstall/uninstall_ids.h"

namespace {

const uint32_t kFixed = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
const uint32_t kClosable = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
const uint32_t kBase = WS_CHILD | WS_VISIBLE;
const uint32_t kDefault = kBase | BS_DEFPUSHBUTTON | WS_TABSTOP;
const uint32_t kPush = kBase | BS_PUSHBUTTON | WS_TABSTOP;
const uint32_t kCheck = kBase | BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP;
const uint32_t kGroupBox = kBase | BS_GROUPBOX;
const uint32_t kLeft = kBase | SS_LEFT | WS_GROUP;
const uint32_t kCentred = kBase | SS_CENTER | WS_GROUP;
const uint32_t kIcon = kBase | SS_ICON;
const uint32_t kDirectory = kBase | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP;
const uint32_t kLicence = kBase | ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
const uint16_t B = kButtonAtom, E = kEditAtom, S = kStaticAtom;

} // namespace

const std::vector<ExpectedDialog>& ExpectedDialogs() {
    static const std::vector<ExpectedDialog> dialogs = {
        {IDD_OPTIONS,
         "options",
         "Trawlix installation",
         200,
         167,
         kFixed,
         {
             {1, B, kDefault, "Install", 143, 146, 50, 14},
             {2, B, kPush, "Cancel", 7, 146, 50, 14},
             {-1, S, kCentred, "Welcome to the\n Trawlix - Web Spider\n installation utility.", 56,
              13, 122, 26},
             {1000, B, kCheck, "  Install a Start Menu shortcut", 41, 94, 104, 10},
             {1001, B, kCheck | WS_DISABLED, "", 41, 118, 11, 10},
             {1002, B, kCheck, "  Install a DeskTop Shortcut", 41, 106, 100, 10},
             {-1, B, kGroupBox, "Shortcuts to Trawlix", 7, 79, 186, 57},
             {-1, B, kGroupBox, "Install Location", 7, 39, 185, 32},
             {1003, E, kDirectory, "", 17, 50, 165, 14},
             {-1, S, kIcon, nullptr, 33, 13, 18, 20},
             {1004, B, kPush, "Help", 75, 146, 50, 14},
             {-1, S, kLeft, "Install a Program Group", 57, 119, 74, 8},
         }},
        {IDD_HELP,
         "help",
         "Trawlix Installation Help",
         264,
         226,
         kFixed,
         {
             {1, B, kDefault, "OK", 179, 205, 53, 14},
             {-1, S, kLeft, "The installation program will perform the following steps;", 7, 45,
              194, 8},
             {-1, S, kIcon, nullptr, 21, 13, 18, 20},
             {-1, S, kLeft,
              "Installing Trawlix is very simple.\nJust choose the options you want and press the "
              "install button.",
              51, 16, 198, 18},
             {-1, S, kLeft,
              "Create the directory specified in the Install Location box.\nCreate the following "
              "files in the new directory",
              19, 57, 238, 18},
             {-1, S, kLeft, "Trawlix.exe\nTrawlix.hlp\nRegister.txt\nReadme.txt\nUnInstall.exe", 47,
              78, 65, 59},
             {-1, S, kLeft, "Create a Start-Menu shortcut (if you leave the box checked)", 19, 141,
              231, 8},
             {-1, S, kLeft, "Create a Desktop shortcut (if you leave the box checked)", 19, 152,
              223, 8},
             {-1, S, kLeft, "Create a Program Group (if you leave the box checked) ", 19, 163, 220,
              8},
             {-1, S, kLeft,
              "If you decide to remove Trawlix from your system,\njust run the UnInstall program.",
              19, 178, 215, 20},
             {-1, S, kLeft,
              "- the program\n- the help file\n- a registration form\n- an information file\n- "
              "removal program",
              122, 77, 105, 59},
         }},
        {IDD_COMPLETE,
         "complete",
         "Installation Complete",
         240,
         82,
         kFixed,
         {
             {1, B, kDefault, "OK", 161, 62, 38, 12},
             {-1, S, kIcon, nullptr, 35, 15, 18, 20},
             {-1, S, kLeft, "Your installation of Trawlix is complete.", 69, 18, 146, 8},
             {-1, S, kLeft, "We hope you enjoy it !", 93, 28, 74, 8},
             {-1, S, kCentred, "Thanks for trying Corvane Software", 7, 47, 226, 8},
         }},
        {IDD_REPLACE,
         "replace",
         "Destination already exists!",
         208,
         118,
         kClosable,
         {
             {1, B, kDefault, "REPLACE", 133, 97, 50, 14},
             {2, B, kPush, "Cancel", 23, 97, 50, 14},
             {-1, S, kCentred,
              "The destination directory already exists\nDo you want to replace it's contents ?",
              45, 17, 140, 19},
             {-1, S, kIcon, nullptr, 11, 13, 18, 20},
             {-1, S, kLeft,
              "If you are upgrading from a previous version,\nYou can just click REPLACE, to "
              "overwrite the old one.\n\nOr,  if you want to retain the old version,\nPress "
              "CANCEL, and choose a different directory.",
              7, 45, 194, 42},
         }},
        {IDD_LICENSE,
         "license",
         "End User License Agreement",
         337,
         218,
         kClosable,
         {
             {1, B, kDefault, "Accept", 280, 197, 50, 14},
             {2, B, kPush, "Cancel", 57, 197, 50, 14},
             {1006, E, kLicence, "", 7, 27, 323, 152},
             {-1, S, kCentred, "End User License Agreement. ", 7, 7, 323, 8},
             {-1, S, kCentred,
              "If you do not agree with all the terms specified, press the cancel button to abort "
              "the installation.",
              7, 16, 323, 8},
         }},
    };
    return dialogs;
}

const std::vector<ExpectedDialog>& ExpectedUninstallerDialogs() {
    static const std::vector<ExpectedDialog> dialogs = {
        {IDD_CONFIRM_REMOVAL,
         "confirm_removal",
         "Trawlix uninstall",
         240,
         80,
         kClosable,
         {
             {1, B, kDefault, "Yes", 118, 59, 50, 14},
             {2, B, kPush, "No", 178, 59, 50, 14},
             {-1, S, kIcon, nullptr, 11, 13, 18, 20},
             {IDC_CONFIRM_TEXT, S, kLeft, "", 45, 13, 185, 40, true},
         }},
        {IDD_REMOVAL_DONE,
         "removal_done",
         "Trawlix uninstall",
         280,
         166,
         kClosable,
         {
             {1, B, kDefault, "OK", 218, 145, 50, 14},
             {-1, S, kIcon, nullptr, 11, 13, 18, 20},
             {IDC_DONE_TEXT, S, kLeft, "", 45, 13, 225, 42, true},
             {IDC_KEPT_LIST, E, kLicence, "", 11, 60, 258, 78, true},
         }},
    };
    return dialogs;
}

const std::vector<ExpectedDialog>& ExpectedSampleApplicationDialogs() {
    static const std::vector<ExpectedDialog> dialogs = {
        {IDD_SAMPLE_APP,
         "sample_application",
         "Trawlix - Web Spider",
         220,
         86,
         kClosable | DS_CENTER,
         {
             {-1, S, kIcon, nullptr, 11, 13, 18, 20},
             {-1, S, kLeft,
              "This is the sample application of the Trawlix installer.\n\nIt stands in for "
              "Trawlix - Web Spider, so that the links the installer makes open a program.",
              45, 13, 165, 46},
             {1, B, kDefault, "Close", 160, 65, 50, 14},
         }},
    };
    return dialogs;
}

const ExpectedDialog* FindExpectedDialog(const char* name) {
    for (const auto* dialogs :
         {&ExpectedDialogs(), &ExpectedUninstallerDialogs(), &ExpectedSampleApplicationDialogs()})
        for (const ExpectedDialog& dialog : *dialogs)
            if (strcmp(dialog.name, name) == 0)
                return &dialog;
    return nullptr;
}
