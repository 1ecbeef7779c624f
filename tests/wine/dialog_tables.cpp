/*
 * Holds the expected contents of five dialogs as constant data and finds one of them by its short
 * name. Each dialog has its own array of control rows, which Table() joins with a name, a title
 * and a close box flag, and kDialogs gathers the results for FindDialogTable to search. The tables
 * point into the arrays instead of copying them. Everything here has static storage, so a pointer
 * handed out stays valid for the whole run.
 */
#include "tests/wine/dialog_tables.h"

#include <string.h>

namespace {

using K = ControlKind;

// The rows with id -1 can't be told apart by id, so their position matters: moving a row changes
// what is expected. Id 1001 is the one control in the five tables expected to be disabled. A null
// text goes with the icon as well as the directory box, so the kind has to tell them apart.
const ControlRow kOptions[] = {
    {1, K::DefaultButton, "Install", false},
    {2, K::PushButton, "Cancel", false},
    {-1, K::TextCentred, "Welcome to the\n Trawlix - Web Spider\n installation utility.", false},
    {1000, K::AutoCheckBox, "  Install a Start Menu shortcut", false},
    {1001, K::AutoCheckBox, "", true},
    {1002, K::AutoCheckBox, "  Install a DeskTop Shortcut", false},
    {-1, K::GroupBox, "Shortcuts to Trawlix", false},
    {-1, K::GroupBox, "Install Location", false},
    {1003, K::DirectoryBox, nullptr, false},
    {-1, K::Icon, nullptr, false},
    {1004, K::PushButton, "Help", false},
    {-1, K::TextLeft, "Install a Program Group", false},
};

// Adjacent literals join into one text, so a control ends at its closing brace, not at the end of
// a source line. The file names and their descriptions are two separate controls whose lines pair
// up in order: Register.txt is third in one, "a registration form" third in the other.
const ControlRow kHelp[] = {
    {1, K::DefaultButton, "OK", false},
    {-1, K::TextLeft, "The installation program will perform the following steps;", false},
    {-1, K::Icon, nullptr, false},
    {-1, K::TextLeft,
     "Installing Trawlix is very simple.\nJust choose the options you want and press the install "
     "button.",
     false},
    {-1, K::TextLeft,
     "Create the directory specified in the Install Location box.\nCreate the following files in "
     "the new directory",
     false},
    {-1, K::TextLeft, "Trawlix.exe\nTrawlix.hlp\nRegister.txt\nReadme.txt\nUnInstall.exe", false},
    {-1, K::TextLeft, "Create a Start-Menu shortcut (if you leave the box checked)", false},
    {-1, K::TextLeft, "Create a Desktop shortcut (if you leave the box checked)", false},
    {-1, K::TextLeft, "Create a Program Group (if you leave the box checked) ", false},
    {-1, K::TextLeft,
     "If you decide to remove Trawlix from your system,\njust run the UnInstall program.", false},
    {-1, K::TextLeft,
     "- the program\n- the help file\n- a registration form\n- an information file\n- removal "
     "program",
     false},
};

const ControlRow kComplete[] = {
    {1, K::DefaultButton, "OK", false},
    {-1, K::Icon, nullptr, false},
    {-1, K::TextLeft, "Your installation of Trawlix is complete.", false},
    {-1, K::TextLeft, "We hope you enjoy it !", false},
    {-1, K::TextCentred, "Thanks for trying Corvane Software", false},
};

const ControlRow kReplace[] = {
    {1, K::DefaultButton, "REPLACE", false},
    {2, K::PushButton, "Cancel", false},
    {-1, K::TextCentred,
     "The destination directory already exists\nDo you want to replace it's contents ?", false},
    {-1, K::Icon, nullptr, false},
    {-1, K::TextLeft,
     "If you are upgrading from a previous version,\nYou can just click REPLACE, to overwrite the "
     "old one.\n\nOr,  if you want to retain the old version,\nPress CANCEL, and choose a "
     "different directory.",
     false},
};

const ControlRow kLicense[] = {
    {1, K::DefaultButton, "Accept", false},
    {2, K::PushButton, "Cancel", false},
    {1006, K::LicenceBox, nullptr, false},
    {-1, K::TextCentred, "End User License Agreement. ", false},
    {-1, K::TextCentred,
     "If you do not agree with all the terms specified, press the cancel button to abort the "
     "installation.",
     false},
};

// N is deduced from the array itself, so the row count follows when a row is added or removed:
// kComplete gives 5.
template <size_t N>
constexpr DialogTable Table(const char* name, const char* title, bool closeBox,
                            const ControlRow (&rows)[N]) {
    return DialogTable{name, title, closeBox, rows, N};
}

const DialogTable kDialogs[] = {
    Table("options", "Trawlix installation", false, kOptions),
    Table("help", "Trawlix Installation Help", false, kHelp),
    Table("complete", "Installation Complete", false, kComplete),
    Table("replace", "Destination already exists!", true, kReplace),
    Table("license", "End User License Agreement", true, kLicense),
};

} // namespace

const DialogTable* FindDialogTable(const char* name) {
    // The match is exact and case-sensitive, so "help" is found and "Help" is not.
    for (const DialogTable& table : kDialogs)
        if (strcmp(table.name, name) == 0)
            return &table;
    return nullptr;
}
