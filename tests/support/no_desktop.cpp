// Linked into every test program: it starts without a graphical session, so that no test writes
// desktop entries into the home of whoever runs it.
#include <stdlib.h>

#include <initializer_list>

namespace {

const bool kNoGraphicalSession = [] {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP"})
        unsetenv(name);
    return true;
}();

} // namespace
