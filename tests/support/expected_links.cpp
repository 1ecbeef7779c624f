#include "tests/support/expected_links.h"

#include "shell_and_registry/link_table.h"

ExpectedLink ExpectedLinkOf(const LinkRow& row, const std::string& installDir,
                            const std::string& user) {
    std::string startMenu = "users/" + user + "/AppData/Roaming/Microsoft/Windows/Start Menu";
    std::string folder = row.folder == LinkFolder::StartMenu ? startMenu
                         : row.folder == LinkFolder::Desktop
                             ? "users/" + user + "/Desktop"
                             : startMenu + "/Programs/" + (kGroupFolderName + 1);
    return {folder + "/" + (row.linkName + 1), installDir + "\\" + row.targetName, row.description};
}

std::vector<ExpectedLink> ExpectedLinks(const std::string& installDir) {
    std::vector<ExpectedLink> links;
    for (size_t i = 0; i < kLinkCount; ++i)
        links.push_back(ExpectedLinkOf(kLinkTable[i], installDir));
    return links;
}

std::vector<ExpectedLink> ExpectedLinksIn(LinkFolder folder, const std::string& installDir) {
    std::vector<ExpectedLink> links;
    for (size_t i = 0; i < kLinkCount; ++i)
        if (kLinkTable[i].folder == folder)
            links.push_back(ExpectedLinkOf(kLinkTable[i], installDir));
    return links;
}
