// The components of a Windows path below its root, as Windows resolves them by their spelling
// alone, before any of them is looked up.
#pragma once

#include "posix/internal_header.h"

#include <functional>
#include <string>
#include <vector>

// Splits text from start at any of separators. An empty or "." component is dropped and ".."
// takes the one before it away, never going above the root; every other one goes through accept,
// which may change it, before it is kept. False as soon as accept refuses one.
bool ResolveComponents(const std::string& text, size_t start, const char* separators,
                       const std::function<bool(std::string* component)>& accept,
                       std::vector<std::string>* components);
