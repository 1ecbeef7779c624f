#include "shell_and_registry/link_table.h"

#include "common/product_files.h"
#include "common/windows_api.h"

const LinkRow kLinkTable[] = {
    {LinkFolder::StartMenu, "\\Trawlix.LNK", kApplicationFile, "Link to Trawlix"},
    {LinkFolder::Desktop, "\\Trawlix.LNK", kApplicationFile, "Link to Trawlix"},
    {LinkFolder::Group, "\\- Trawlix.lnk", kApplicationFile, "Link to Trawlix"},
    {LinkFolder::Group, "\\Trawlix register.lnk", "register.txt", "Link to register.txt file"},
    {LinkFolder::Group, "\\Trawlix form.lnk", "form.txt", "Link to registration form"},
    {LinkFolder::Group, "\\Trawlix readme.lnk", "readme.txt", "Link to Readme.txt file"},
    {LinkFolder::Group, "\\Trawlix license.lnk", "license.txt", "Link to License.txt file"},
    {LinkFolder::Group, "\\Trawlix uninstall.lnk", kUninstallerFile, "Link to Uninstall file"},
};
const size_t kLinkCount = sizeof kLinkTable / sizeof kLinkTable[0];

const char kGroupFolderName[] = "\\Trawlix";

int SpecialFolderOf(LinkFolder folder) {
    switch (folder) {
    case LinkFolder::StartMenu:
        return CSIDL_STARTMENU;
    case LinkFolder::Desktop:
        return CSIDL_DESKTOP;
    case LinkFolder::Group:
        break;
    }
    return CSIDL_PROGRAMS;
}
