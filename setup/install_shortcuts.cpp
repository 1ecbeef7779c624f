#include "setup/install_shortcuts.h"

#include "common/paths.h"
#include "shell_and_registry/link_table.h"
#include "shell_and_registry/shortcuts.h"

namespace {

bool Chosen(const SetupOptions& options, LinkFolder folder) {
    switch (folder) {
    case LinkFolder::StartMenu:
        return options.startMenuShortcut != 0;
    case LinkFolder::Desktop:
        return options.desktopShortcut != 0;
    case LinkFolder::Group:
        break;
    }
    return options.programGroup != 0;
}

// When the longest target fits, every target does.
bool EveryTargetFits(const char* installDir) {
    PathBuffer target;
    for (size_t i = 0; i < kLinkCount; ++i)
        if (!JoinPath(target, installDir, kLinkTable[i].targetName))
            return false;
    return true;
}

} // namespace

void InstallShortcuts(const SetupOptions& options) {
    if (!EveryTargetFits(options.installDir))
        return;
    PathBuffer target;
    PathBuffer folder;
    bool groupMade = false;
    for (size_t i = 0; i < kLinkCount; ++i) {
        const LinkRow& row = kLinkTable[i];
        if (!Chosen(options, row.folder))
            continue;
        if (row.folder != LinkFolder::Group) {
            if (!LinkFolderPath(row.folder, folder))
                continue;
        } else if (!groupMade) {
            if (!LinkFolderPath(row.folder, folder))
                return;
            SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
            CreateDirectoryA(folder, &security);
            groupMade = true;
        }
        JoinPath(target, options.installDir, row.targetName);
        CreateShortcut(target, folder, row.linkName, row.description);
    }
}
