// Taking the installation away: exactly what the installer made, and nothing of anyone else's.
#pragma once

#include <string>

#include "uninstall/installation.h"

struct RemovalReport {
    std::string kept;   // a line for each thing left because it is not the product's as installed
    std::string failed; // a line for each of the product's things that could not be removed
    bool entryStays = false; // the uninstall entry is among them
};

// Removes the links of the link table whose targets lie in the install directory, the program
// group folder and the install directory when they are then empty, each of the product's files
// there that still has its installed length, and the uninstall entry when it names this
// directory, before the uninstaller. When anything fails, the uninstaller and the entry are kept,
// so it can run again.
void RemoveInstallation(const Installation& installation, RemovalReport* report);
