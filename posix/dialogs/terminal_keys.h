// The keys a terminal gives, as a dialog takes them: function keys that ncurses read from the
// terminal's description, characters decoded from bytes in the locale's encoding (a byte it can't
// decode is dropped instead of holding back the keys after it), and the escape sequences of
// Alt-F4 and the arrows that the description does not name. The terminal is ncurses' current one.
#pragma once

#include "posix/internal_header.h"

#include "posix/dialogs/dialog_model.h"

namespace terminal_keys {

// Decodes key, a code of getch, and what follows it at once; false when it makes no input yet.
bool Decode(int key, Input& input);

} // namespace terminal_keys
