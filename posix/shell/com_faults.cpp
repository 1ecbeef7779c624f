// Built into the test build of the platform only.
#include "posix/shell/com_faults.h"

#include "posix/test_hooks.h"

namespace {
ComFaultsForTesting faults;
int savesSoFar = 0;
} // namespace

void SetComFaultsForTesting(const ComFaultsForTesting& injected) {
    faults = injected;
    savesSoFar = 0;
}

HRESULT InjectedInitializeResult() {
    return faults.initializeResult;
}

bool ShellLinkClassWithheld() {
    return faults.shellLinkClassMissing;
}

bool PersistFileWithheld() {
    return faults.persistFileMissing;
}

HRESULT InjectedSaveResult(const std::string& windowsPath) {
    ++savesSoFar;
    bool fails = savesSoFar == faults.failingSave ||
                 (!faults.failingSavePath.empty() &&
                  windowsPath.find(faults.failingSavePath) != std::string::npos);
    return fails ? faults.saveResult : S_OK;
}
