// The COM failures a test injects, counted as the COM stand-ins consult them.
#include "posix/shell/com_faults.h"

#include "posix/testing/test_hooks.h"

namespace {

ComFaultsForTesting faults;
int savesSoFar = 0;

HRESULT InitializeResult() {
    return faults.initializeResult;
}

bool ShellLinkClassMissing() {
    return faults.shellLinkClassMissing;
}

bool PersistFileMissing() {
    return faults.persistFileMissing;
}

HRESULT SaveResult(const std::string& windowsPath) {
    ++savesSoFar;
    bool fails = savesSoFar == faults.failingSave ||
                 (!faults.failingSavePath.empty() &&
                  windowsPath.find(faults.failingSavePath) != std::string::npos);
    return fails ? faults.saveResult : S_OK;
}

const ComFaults kInjected = {InitializeResult, ShellLinkClassMissing, PersistFileMissing,
                             SaveResult};

} // namespace

void SetComFaultsForTesting(const ComFaultsForTesting& injected) {
    faults = injected;
    savesSoFar = 0;
    comFaults = &kInjected;
}
