#include "package/extraction/draft_name.h"

#include <stdio.h>
#include <string.h>

namespace {

const char kPattern[] = "~trawlix-setup-%08lx-%08lx";

} // namespace

void FormatDraftName(unsigned long process, unsigned long count, char name[kDraftNameLength + 1]) {
    snprintf(name, kDraftNameLength + 1, kPattern, process, count);
}

bool ParseDraftName(const char* name, unsigned long* process, unsigned long* count) {
    if (sscanf(name, "~trawlix-setup-%8lx-%8lx", process, count) != 2)
        return false;
    char again[kDraftNameLength + 1];
    FormatDraftName(*process, *count, again);
    return strcmp(again, name) == 0;
}
