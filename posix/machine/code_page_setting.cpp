#include "posix/machine/code_page_setting.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// The key's section header as Wine spells it, backslashes doubled; key names match without
// regard to case, and this one is all ASCII.
const char kSection[] = "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage]";
const char kValue[] = "\"ACP\"=\"";

bool StartsWith(const std::string& line, const char* start) {
    return strncasecmp(line.c_str(), start, strlen(start)) == 0;
}

// A real prefix's hive runs to megabytes, read here a character at a time: the stream is this
// thread's alone, so it takes no lock for each.
bool ReadLine(FILE* file, std::string* line) {
    line->clear();
    int c;
    while ((c = getc_unlocked(file)) != EOF && c != '\n')
        line->push_back(char(c));
    return c != EOF || !line->empty();
}

} // namespace

UINT MachineCodePage(const std::string& prefix) {
    FILE* hive = fopen((prefix + "/system.reg").c_str(), "re");
    if (hive == nullptr)
        return 0;
    std::string line;
    bool inKey = false;
    bool found = false;
    if (ReadLine(hive, &line) && StartsWith(line, "WINE REGISTRY Version 2")) {
        while (!found && ReadLine(hive, &line)) {
            if (line.compare(0, 1, "[") == 0)
                inKey = StartsWith(line, kSection);
            else if (inKey && StartsWith(line, kValue) && line.size() > strlen(kValue) &&
                     line.back() == '"')
                found = true;
        }
    }
    fclose(hive);
    if (!found)
        return 0;
    std::string value = line.substr(strlen(kValue), line.size() - strlen(kValue) - 1);
    char* end = nullptr;
    unsigned long named = strtoul(value.c_str(), &end, 10);
    return end != value.c_str() && *end == '\0' && named < 65536 ? UINT(named) : 0;
}
