#include "posix/dialogs/control_text.h"

#include <algorithm>

namespace {

constexpr int kTabWidth = 8; // an edit's tab stops: 32 dialog units

std::u32string ExpandTabs(const std::u32string& line) {
    std::u32string out;
    for (char32_t c : line) {
        if (c == '\t')
            out.append(size_t(kTabWidth) - out.size() % size_t(kTabWidth), U' ');
        else if (c != '\r')
            out += c;
    }
    return out;
}

} // namespace

std::vector<std::u32string> SplitLines(const std::u32string& text) {
    std::vector<std::u32string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// Breaks after the last blank that fits, or inside a word too long for a whole line.
void WrapInto(std::u32string line, size_t width, std::vector<std::u32string>& out) {
    while (line.size() > width) {
        size_t blank = line.rfind(U' ', width);
        if (blank == std::u32string::npos || blank == 0) {
            out.push_back(line.substr(0, width));
            line.erase(0, width);
        } else {
            out.push_back(line.substr(0, blank));
            line.erase(0, blank + 1);
        }
    }
    out.push_back(line);
}

int StaticTextRoom(int left, int right, int clientColumns, bool margin) {
    margin = margin && right < clientColumns;
    return std::max(1, clientColumns - left - (margin ? 1 : 0));
}

// A one-line box has its brackets; a multi-line one its frame, a blank margin on each side and
// its scroll bar.
int TextColumns(const Control& control) {
    int frame = 2;
    if (control.kind == ControlKind::TextBox)
        frame += 2 + ((control.style & WS_VSCROLL) ? 1 : 0);
    return std::max(1, int(control.rect.right - control.rect.left) - frame);
}

int TextRows(const Control& control) {
    return std::max(1, int(control.rect.bottom - control.rect.top) - 2);
}

std::vector<std::u32string> WrappedLines(const Control& control) {
    std::vector<std::u32string> wrapped;
    for (const std::u32string& line : SplitLines(control.text))
        WrapInto(ExpandTabs(line), size_t(TextColumns(control)), wrapped);
    return wrapped;
}

void KeepCaretVisible(Control& control) {
    size_t width = size_t(TextColumns(control));
    if (control.caret > control.text.size())
        control.caret = control.text.size();
    if (control.caret < control.scroll)
        control.scroll = control.caret;
    if (control.caret >= control.scroll + width)
        control.scroll = control.caret - width + 1;
}

void ScrollBox(Control& control, long lines) {
    long last = std::max(0L, long(WrappedLines(control).size()) - TextRows(control));
    long top = std::clamp(long(control.scroll) + lines, 0L, last);
    control.scroll = size_t(top);
}
