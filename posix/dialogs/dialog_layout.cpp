// Laying a dialog out on the terminal: each control's content sets the cells it needs, and
// dialog_fit.h fits the template's edges around them, across first and then down.
#include "posix/dialogs/dialog_model.h"

#include <algorithm>

#include "posix/dialogs/control_text.h"
#include "posix/dialogs/dialog_fit.h"

namespace {

// The least a dialog laid out smaller leaves an edit: a few characters of a one-line box, and
// of the licence box enough to read and three lines with its scroll bar.
constexpr int kNarrowestLineEdit = 12;
constexpr int kNarrowestTextBox = 32;
constexpr int kFewestTextBoxRows = 3;
constexpr int kIconCells = 3;

// Dialog units to cells, rounded to the nearest cell as Windows rounds them to pixels.
int ToCells(int units, int perCell) {
    long twice = 2L * units + perCell;
    long divisor = 2L * perCell;
    long quotient = twice / divisor;
    if (twice % divisor != 0 && twice < 0)
        --quotient;
    return int(quotient);
}

// A text wraps, inside a word only when words may break; beside another control, as in a table,
// it keeps whole the lines the template had room for.
int TextColumnsNeeded(const Control& control, bool besideAnother, bool wordsWhole) {
    size_t longestLine = 0;
    size_t longestWord = 0;
    for (const std::u32string& line : SplitLines(control.text)) {
        longestLine = std::max(longestLine, line.size());
        size_t start = 0;
        while (start < line.size()) {
            size_t blank = std::min(line.find(U' ', start), line.size());
            longestWord = std::max(longestWord, blank - start);
            start = blank + 1;
        }
    }
    int natural = ToCells(control.units.right, 4) - ToCells(control.units.left, 4);
    if (besideAnother)
        return std::max({1, int(longestWord), std::min(int(longestLine), natural)});
    return wordsWhole ? std::max(1, int(longestWord)) : 1;
}

int TextRowsNeeded(const Control& control, int columns) {
    std::vector<std::u32string> lines;
    for (const std::u32string& line : SplitLines(control.text))
        WrapInto(line, size_t(std::max(1, columns)), lines);
    return int(lines.size());
}

// Cells across that a control's content takes whatever the scale.
int ColumnsNeeded(const Control& control, bool besideAnother, bool wordsWhole) {
    int label = int(control.text.size());
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        return label + 4; // "[ " and " ]"
    case ControlKind::CheckBox:
        return 3 + label; // "[x]"
    case ControlKind::GroupBox:
        return control.text.empty() ? 2 : label + 4;
    case ControlKind::Text:
        return TextColumnsNeeded(control, besideAnother, wordsWhole);
    case ControlKind::Icon:
        return kIconCells;
    case ControlKind::LineEdit:
        return kNarrowestLineEdit;
    case ControlKind::TextBox:
        return kNarrowestTextBox;
    }
    return 1;
}

// Rows down that a control's content takes when it has columns cells across.
int RowsNeeded(const Control& control, int columns) {
    switch (control.kind) {
    case ControlKind::Icon:
        return kIconCells;
    case ControlKind::GroupBox:
        return 2;
    case ControlKind::TextBox:
        return 2 + kFewestTextBoxRows;
    case ControlKind::Text:
        return TextRowsNeeded(control, columns);
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::CheckBox:
    case ControlKind::LineEdit:
        return 1;
    }
    return 1;
}

// The smallest group box that holds each control, so that it stays inside the frame.
std::vector<int> EnclosingFrames(const std::vector<Control>& controls) {
    std::vector<int> frames(controls.size(), -1);
    for (size_t i = 0; i < controls.size(); ++i) {
        const RECT& inner = controls[i].units;
        long best = 0;
        for (size_t g = 0; g < controls.size(); ++g) {
            const RECT& outer = controls[g].units;
            if (g == i || controls[g].kind != ControlKind::GroupBox || inner.left < outer.left ||
                inner.top < outer.top || inner.right > outer.right || inner.bottom > outer.bottom)
                continue;
            long area = long(outer.right - outer.left) * long(outer.bottom - outer.top);
            if (frames[i] < 0 || area < best) {
                frames[i] = int(g);
                best = area;
            }
        }
    }
    return frames;
}

// Two controls apart in the template stay apart: one above the other when a whole row parts them
// at the natural scale, else side by side or one above the other, whichever way more cells part
// them. Rows first, so that a label above a button does not hold the button to its right, which
// would keep a dialog wider than a narrow terminal.
void KeepApart(const std::vector<Control>& controls, std::vector<AxisSpan>& across,
               std::vector<AxisSpan>& down) {
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = 0; j < controls.size(); ++j) {
            const RECT& a = controls[i].units;
            const RECT& b = controls[j].units;
            double columnsApart = double(std::max(b.left - a.right, a.left - b.right)) / 4;
            double rowsApart = double(std::max(b.top - a.bottom, a.top - b.bottom)) / 8;
            bool rowApart = rowsApart >= 1;
            if (a.right <= b.left && columnsApart >= rowsApart && !rowApart)
                across[j].after.push_back(int(i));
            else if (a.bottom <= b.top && (rowsApart > columnsApart || rowApart))
                down[j].after.push_back(int(i));
        }
    }
}

AxisCells FitColumns(const std::vector<Control>& controls, std::vector<AxisSpan>& across, int units,
                     int cells) {
    std::vector<bool> besideAnother(controls.size(), false);
    for (const AxisSpan& span : across)
        for (int before : span.after)
            besideAnother[size_t(before)] = true;
    for (size_t i = 0; i < controls.size(); ++i)
        across[i].need = ColumnsNeeded(controls[i], besideAnother[i], true);
    AxisCells columns = FitAxis(across, units, 4, cells);
    // A word wider than the terminal (a long path in a message) is broken rather than clipped.
    if (columns.extent > cells) {
        for (size_t i = 0; i < controls.size(); ++i)
            across[i].need = ColumnsNeeded(controls[i], besideAnother[i], false);
        AxisCells broken = FitAxis(across, units, 4, cells);
        if (broken.extent < columns.extent)
            columns = broken;
    }
    return columns;
}

AxisCells FitRows(const std::vector<Control>& controls, const AxisCells& columns,
                  std::vector<AxisSpan>& down, int units, int cells, bool margins) {
    for (size_t i = 0; i < controls.size(); ++i)
        down[i].need =
            RowsNeeded(controls[i], StaticTextRoom(columns.spans[i].first, columns.spans[i].second,
                                                   columns.extent, margins));
    return FitAxis(down, units, 8, cells);
}

} // namespace

void DialogModel::Fit(int cols, int rows) {
    std::vector<int> frames = EnclosingFrames(controls_);
    std::vector<AxisSpan> across;
    std::vector<AxisSpan> down;
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Control& control = controls_[i];
        across.push_back(AxisSpan{control.units.left, control.units.right, 1, frames[i], {}});
        down.push_back(AxisSpan{control.units.top, control.units.bottom, 1, frames[i], {}});
    }
    KeepApart(controls_, across, down);
    AxisCells columns = FitColumns(controls_, across, cx_, cols - 2);
    // Texts keep a blank cell from the frame unless that leaves the dialog too tall.
    textMargins_ = true;
    AxisCells lines = FitRows(controls_, columns, down, cy_, rows - 2, true);
    if (lines.extent > rows - 2) {
        AxisCells tight = FitRows(controls_, columns, down, cy_, rows - 2, false);
        if (tight.extent < lines.extent) {
            lines = tight;
            textMargins_ = false;
        }
    }
    for (size_t i = 0; i < controls_.size(); ++i)
        controls_[i].rect = RECT{columns.spans[i].first, lines.spans[i].first,
                                 columns.spans[i].second, lines.spans[i].second};
    // The caption's row: a corner and a rule each side of the title, and the close box.
    int captionColumns = int(title_.size()) + 4 + (hasCloseBox() ? 7 : 0);
    window_ = RECT{window_.left, window_.top,
                   window_.left + std::max({1, columns.extent, captionColumns}) + 2,
                   window_.top + std::max(1, lines.extent) + 2};
    FitBody(std::max(1, lines.extent), rows);
    for (Control& control : controls_) {
        if (control.kind == ControlKind::LineEdit)
            KeepCaretVisible(control);
        else if (control.kind == ControlKind::TextBox)
            ScrollBox(control, 0);
    }
}
