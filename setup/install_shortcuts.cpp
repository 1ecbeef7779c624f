#include "setup/install_shortcuts.h"

#include <string>

#include "common/paths.h"
#include "common/show_error.h"
#include "common/failure_reason.h"
#include "common/run_log.h"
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

bool InstallShortcuts(const SetupOptions& options) {
    if (!EveryTargetFits(options.installDir))
        return false;
    PathBuffer target;
    PathBuffer folder;
    bool groupMade = false;
    for (size_t i = 0; i < kLinkCount; ++i) {
        const LinkRow& row = kLinkTable[i];
        if (!Chosen(options, row.folder))
            continue;
        if (row.folder != LinkFolder::Group || !groupMade) {
            if (!LinkFolderPath(row.folder, folder)) {
                ShowError((std::string("The shortcut ") + (row.linkName + 1) +
                           " could not be written: the shell gave no folder for it.")
                              .c_str());
                return false;
            }
            if (row.folder == LinkFolder::Group) {
                SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
                CreateDirectoryA(folder, &security);
                groupMade = true;
            }
        }
        JoinPath(target, options.installDir, row.targetName);
        HRESULT result = CreateShortcut(target, folder, row.linkName, row.description);
        if (FAILED(result)) {
            ShowError((std::string("The shortcut ") + folder + row.linkName +
                       " could not be written: " + ReasonOfResult(result) + ".")
                          .c_str());
            return false;
        }
        LogStep(std::string("link: ") + folder + row.linkName);
    }
    return true;
}
