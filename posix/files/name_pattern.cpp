#include "posix/files/name_pattern.h"

#include <vector>

#include "posix/text/case_fold.h"

bool MatchesWindowsPattern(const std::u32string& pattern, const std::u32string& name) {
    // matched[j]: the pattern up to here matches the first j characters of the name.
    std::vector<bool> matched(name.size() + 1, false);
    matched[0] = true;
    for (char32_t p : pattern) {
        std::vector<bool> next(name.size() + 1, false);
        for (size_t j = 0; j <= name.size(); ++j) {
            if (!matched[j])
                continue;
            if (p == U'*') {
                for (size_t k = j; k <= name.size(); ++k)
                    next[k] = true;
                break;
            }
            bool atBreak = j == name.size() || name[j] == U'.';
            if (p == U'?' && atBreak)
                next[j] = true;
            if (j < name.size() && (p == U'?' ? name[j] != U'.' : FoldCase(p) == FoldCase(name[j])))
                next[j + 1] = true;
        }
        matched = std::move(next);
    }
    return matched[name.size()];
}
