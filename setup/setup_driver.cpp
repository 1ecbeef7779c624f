#include "setup/setup_driver.h"

#include "common/show_error.h"
#include "shell_and_registry/registry_entries.h"
#include "setup/install_shortcuts.h"
#include "package/extraction/extract.h"
#include "package/extraction/verify_package.h"
#include "resources/resource_ids.h"
#include "setup/dialog_procedures.h"
#include "setup/install_location.h"
#include "setup/setup_options.h"

namespace {

// A run that ends before extraction releases what the check opened.
int EndBeforeExtraction(OpenPackage package) {
    ClosePackage(package);
    return 0;
}

} // namespace

int SetupDriver(HINSTANCE instance) {
    moduleInstance = instance;
    CopyPath(setupOptions.installDir, kDefaultInstallDir);

    OpenPackage package = VerifyPackage();
    if (package.view == nullptr)
        return 0;

    INT_PTR accepted = ShowDialog(IDD_LICENSE, LicenseDialogProc);
    if (accepted == 0)
        return EndBeforeExtraction(package);
    // A licence that was never on screen was never accepted.
    if (accepted == -1) {
        ShowError(kNoDialogMessage);
        return EndBeforeExtraction(package);
    }

    if (!ChooseInstallLocation())
        return EndBeforeExtraction(package);

    ExtractAll(package, setupOptions.installDir);

    if (CoInitialize(nullptr) != 0) {
        ShowError("Error initializing ShortCut creation DLLs\n Shortcuts not installed");
        return 0;
    }
    InstallShortcuts(setupOptions);
    RegisterUninstall(setupOptions.installDir);
    RegisterAppPath(setupOptions.installDir);

    ShowDialog(IDD_COMPLETE, OkCancelDialogProc);
    return 0;
}
