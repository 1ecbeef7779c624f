// The text inside a control: lines as a static text or a multi-line box shows them, the cells an
// edit has for its text, and an edit's caret and scroll kept within them.
#pragma once

#include "posix/internal_header.h"

#include <stddef.h>

#include <string>
#include <vector>

#include "posix/dialogs/dialog_model.h"

// Hard lines, split at CR-LF or LF.
std::vector<std::u32string> SplitLines(const std::u32string& text);
// Appends line broken into lines of at most width characters.
void WrapInto(std::u32string line, size_t width, std::vector<std::u32string>& out);

// The cells a static text laid out from column left to right (exclusive) of a client area
// clientColumns wide has for its lines: up to the dialog's edge (cells are wider than the template
// font's letters), but with margin a blank cell short of the frame where the layout leaves one.
int StaticTextRoom(int left, int right, int clientColumns, bool margin);

// The cells of an edit's text area.
int TextColumns(const Control& control);
int TextRows(const Control& control);
// Lines of a multi-line box as shown: hard lines, tabs expanded, words wrapped at the box's text
// width.
std::vector<std::u32string> WrappedLines(const Control& control);

// A one-line box's caret stays inside its text, and in view.
void KeepCaretVisible(Control& control);
// Scrolls a multi-line box by lines, its first line shown at most a page before the end.
void ScrollBox(Control& control, long lines);
