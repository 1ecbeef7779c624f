// The registry keys a test sees asked for, and the ones it makes fail.
#include <strings.h>

#include <string>
#include <vector>

#include "posix/registry/registry_hooks.h"
#include "posix/testing/test_hooks.h"

namespace {

std::vector<std::string> keysAsked;
std::string failingKey;
LONG failingKeyError = ERROR_SUCCESS;

void NoteKeyAsked(const char* subKey) {
    keysAsked.push_back(subKey != nullptr ? subKey : "");
}

LONG KeyFault(const std::string& subKey) {
    return strcasecmp(subKey.c_str(), failingKey.c_str()) == 0 ? failingKeyError : ERROR_SUCCESS;
}

// Noting starts with the program, so the record holds every key from the first.
struct KeysNoted {
    KeysNoted() { keyAsked = NoteKeyAsked; }
} keysNoted;

} // namespace

void FailRegistryKeyForTesting(const char* subKey, LONG error) {
    failingKey = subKey != nullptr ? subKey : "";
    failingKeyError = subKey != nullptr ? error : ERROR_SUCCESS;
    keyFault = subKey != nullptr ? KeyFault : nullptr;
}

const std::vector<std::string>& RegistryKeysAskedForTesting() {
    return keysAsked;
}
