// Reading the machine's registry from inside this layer, for the settings Windows itself takes
// from it.
#pragma once

#include "posix/internal_header.h"

#include <string>

// The text of a string value in the system.reg of prefix, in UTF-8; false when the file, the key
// or the value is missing or unreadable.
bool ReadMachineString(const std::string& prefix, const std::string& keyPath,
                       const std::string& name, std::string* value);
