// Prints the product's files and the link table, for the shell scripts that test installations:
//   file|NAME|LENGTH                       in the order the package holds them
//   link|FOLDER|NAME|TARGET|DESCRIPTION    FOLDER start_menu, desktop or group; NAME as on disk
#include <stdio.h>

#include "common/product_files.h"
#include "shell_and_registry/link_table.h"

int main() {
    for (const ProductFile& file : kProductFiles)
        printf("file|%s|%u\n", file.name, unsigned(file.length));
    for (size_t i = 0; i < kLinkCount; ++i) {
        const LinkRow& row = kLinkTable[i];
        const char* folder = row.folder == LinkFolder::StartMenu ? "start_menu"
                             : row.folder == LinkFolder::Desktop ? "desktop"
                                                                 : "group";
        printf("link|%s|%s|%s|%s\n", folder, row.linkName + 1, row.targetName, row.description);
    }
    return 0;
}
