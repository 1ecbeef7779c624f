// The uninstaller's paths set on lines for its texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "uninstall/path_lines.h"

namespace {

TEST(PathLines, BreakOnlyBeforeTheBackslashOfAWholeComponent) {
    const std::string forty(40, 'x');
    struct Case {
        std::string path;
        std::string lines;
    } cases[] = {
        {"C:\\Trawlix", "C:\\Trawlix"},
        {"C:\\", "C:\\"},
        // Exactly the width stays on one line; one more breaks at the last component.
        {"C:\\" + std::string(37, 'a'), "C:\\" + std::string(37, 'a')},
        {"C:\\a\\" + std::string(36, 'b'), "C:\\a\n\\" + std::string(36, 'b')},
        // A component too long for a line stays whole, the drive with it.
        {"C:\\" + forty + "\\next", "C:\\" + forty + "\n\\next"},
        {"C:\\" + forty + forty, "C:\\" + forty + forty},
        {"\\\\server\\" + forty + "\\tail", "\\\\server\n\\" + forty + "\n\\tail"},
        {"C:\\Program Files\\Web tools\\Trawlix - Web Spider\\1998",
         "C:\\Program Files\\Web tools\n\\Trawlix - Web Spider\\1998"},
        {"relative\\" + forty, "relative\n\\" + forty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathLines(c.path), c.lines) << c.path;
        std::string joined = c.lines;
        joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
        EXPECT_EQ(joined, c.path);
    }
}

} // namespace
