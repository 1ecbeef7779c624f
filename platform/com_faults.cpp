/*
 * Keeps the injected COM faults and numbers the saves, so that a save can fail by its number or
 * its path.
 */
#include "platform/com_faults.h"

namespace {
ComFaultsForTesting faults;
int savesSoFar = 0;
} // namespace

void SetComFaultsForTesting(const ComFaultsForTesting& injected) {
    faults = injected;
    savesSoFar = 0;
}

const ComFaultsForTesting& ComFaults() {
    return faults;
}

HRESULT InjectedSaveResult(const std::string& windowsPath) {
    ++savesSoFar;
    // The count is already at least 1 here, so a failingSave of 0 matches nothing.
    bool fails = savesSoFar == faults.failingSave ||
                 (!faults.failingSavePath.empty() &&
                  windowsPath.find(faults.failingSavePath) != std::string::npos);
    return fails ? faults.saveResult : S_OK;
}
