// The terminal under the dialog manager, through ncurses: shows a drawn grid and reads keys and
// mouse events. Only one terminal exists per process.
#pragma once

#include "posix/internal_header.h"

#include <optional>
#include <utility>

#include "posix/dialogs/char_grid.h"
#include "posix/dialogs/dialog_model.h"

namespace terminal_screen {

// Standard input and output are both a terminal, or the process has one (/dev/tty) to draw on.
bool Available();

// Takes the terminal over (again); false when ncurses can't use it.
bool Open();
// Gives the terminal back to the shell, as between dialogs and at the end.
void Close();

int Rows();
int Cols();

void Show(const CharGrid& grid, std::optional<std::pair<int, int>> caret);

enum class Event { Input, Resized, Lost };
// Waits for the next key or mouse event.
Event Next(Input& input);

} // namespace terminal_screen
