// A program started with no terminal at all (from a file manager, say) in a graphical session:
// it runs itself again inside a terminal window, where its dialogs can be drawn.
#pragma once

#include "posix/internal_header.h"

// Whether this run should move into a terminal window: there is no terminal to draw on, there is
// a display (DISPLAY or WAYLAND_DISPLAY), the arguments ask for no silent run or usage (/S, /?,
// --help), and this is not already the run inside a window.
bool WantsTerminalWindow(int argc, char** argv);

// Runs this program with its arguments inside x-terminal-emulator (else xterm), waits until it
// has ended, and gives its exit code in code. Many emulators return before the program ends, so
// the code comes back through a file, not the emulator's status; a program that ended without
// one (its window closed) gives 1. False, nothing run, when no emulator could start it.
bool RunInTerminalWindow(int argc, char** argv, int* code);
