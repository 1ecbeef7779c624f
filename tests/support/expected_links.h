// The links of the link table as a test machine holds them after an installation.
#pragma once

#include <string>
#include <vector>

#include "shell_and_registry/link_table.h"

struct ExpectedLink {
    std::string where; // under drive C:, with / separators
    std::string target;
    std::string description;
};

// The row's link for user, pointing into installDir.
ExpectedLink ExpectedLinkOf(const LinkRow& row, const std::string& installDir = "C:\\Trawlix",
                            const std::string& user = "tester");

// Every row's link in the table's order, or those of one folder.
std::vector<ExpectedLink> ExpectedLinks(const std::string& installDir = "C:\\Trawlix");
std::vector<ExpectedLink> ExpectedLinksIn(LinkFolder folder,
                                          const std::string& installDir = "C:\\Trawlix");
