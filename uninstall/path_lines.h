// A path set on lines of its own for the uninstaller's texts.
#pragma once

#include <string>

// The narrowest text the uninstaller shows a path in (185 dialog units) holds about 46 characters
// of its font, and as many cells in a terminal.
constexpr size_t kPathLineWidth = 40;

// The path, broken only before a backslash that ends a component so that each line holds at most
// kPathLineWidth characters where its components allow; the drive and the leading backslashes
// stay with the first component, and a longer component stays whole on a line of its own.
std::string PathLines(const std::string& path);
