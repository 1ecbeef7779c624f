#include "package/extraction/write_ahead.h"

#include <string>
#include <unordered_set>

namespace {

struct WriteAheadNames {
    std::unordered_set<std::string> folded; // the ASCII names of the run so far, in lower case
    bool anyMayStandForAnother = false;
} names;

} // namespace

void BeginWriteAheadNames() {
    names.folded.clear();
    names.anyMayStandForAnother = false;
}

bool MayWriteAhead(const char* name) {
    std::string folded;
    bool plain = true;
    for (const char* c = name; *c != '\0'; ++c) {
        unsigned char byte = (unsigned char)*c;
        plain = plain && byte < 0x80 && byte != '~';
        folded += byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : char(byte);
    }
    bool first = names.folded.insert(folded).second;
    bool may = plain && first && !names.anyMayStandForAnother;
    names.anyMayStandForAnother = names.anyMayStandForAnother || !plain;
    return may;
}
