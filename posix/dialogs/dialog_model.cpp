#include "posix/dialogs/dialog_model.h"

#include <algorithm>
#include <limits>

#include "posix/api/dialogs.h"
#include "posix/dialogs/dialog_fit.h"
#include "posix/text/utf16.h"

const char kCloseKeyName[] = "F4";

namespace {

constexpr WPARAM kClicked = 0;      // BN_CLICKED
constexpr WPARAM kChanged = 0x0300; // EN_CHANGE
constexpr int kTabWidth = 8;        // an edit's tab stops: 32 dialog units
constexpr long kWheelLines = 3;
// The least a dialog laid out smaller leaves an edit: a few characters of a one-line box, and
// of the licence box enough to read and three lines with its scroll bar.
constexpr int kNarrowestLineEdit = 12;
constexpr int kNarrowestTextBox = 32;
constexpr int kFewestTextBoxRows = 3;

// Dialog units to cells, rounded to the nearest cell as Windows rounds them to pixels.
int ToCells(int units, int perCell) {
    long twice = 2L * units + perCell;
    long divisor = 2L * perCell;
    long quotient = twice / divisor;
    if (twice % divisor != 0 && twice < 0)
        --quotient;
    return int(quotient);
}

ControlKind KindOf(const ControlLayout& layout) {
    if (layout.className == "BUTTON") {
        switch (layout.style & BS_TYPEMASK) {
        case BS_DEFPUSHBUTTON:
            return ControlKind::DefaultPushButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            return ControlKind::CheckBox;
        case BS_GROUPBOX:
            return ControlKind::GroupBox;
        default:
            return ControlKind::PushButton;
        }
    }
    if (layout.className == "EDIT")
        return (layout.style & ES_MULTILINE) ? ControlKind::TextBox : ControlKind::LineEdit;
    if (layout.className == "STATIC" && (layout.style & SS_TYPEMASK) == SS_ICON)
        return ControlKind::Icon;
    return ControlKind::Text;
}

bool IsPushButton(const Control& control) {
    return control.kind == ControlKind::PushButton ||
           control.kind == ControlKind::DefaultPushButton;
}

WPARAM CommandOf(int id, WPARAM code) {
    return WPARAM(WORD(id)) | (code << 16);
}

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

const char32_t* const kIconGlyph[] = {U"\\|/", U"-*-", U"/|\\"};

} // namespace

DialogModel::DialogModel(const DialogLayout& layout)
    : title_(layout.title), style_(layout.style), cx_(layout.cx), cy_(layout.cy) {
    for (const ControlLayout& item : layout.controls) {
        Control control;
        control.id = item.id;
        control.kind = KindOf(item);
        control.className = item.className;
        control.style = item.style;
        control.text = item.text;
        control.units = RECT{item.x, item.y, item.x + item.cx, item.y + item.cy};
        controls_.push_back(control);
    }
    window_ = RECT{0, 0, 0, 0};
    Fit(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    for (size_t i = 0; i < controls_.size() && focus_ < 0; ++i)
        if (controls_[i].tabStop() && controls_[i].enabled())
            focus_ = int(i);
}

namespace {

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

// Cells across that a control's content takes whatever the scale. A text wraps, inside a word
// only when words may break; beside another control, as in a table, it keeps whole the lines the
// template had room for.
int ColumnsNeeded(const Control& control, bool besideAnother, bool wordsWhole) {
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        return int(control.text.size()) + 4;
    case ControlKind::CheckBox:
        return 3 + int(control.text.size());
    case ControlKind::GroupBox:
        return control.text.empty() ? 2 : int(control.text.size()) + 4;
    case ControlKind::Text: {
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
    case ControlKind::Icon:
        return 3;
    case ControlKind::LineEdit:
        return kNarrowestLineEdit;
    case ControlKind::TextBox:
        return kNarrowestTextBox;
    }
    return 1;
}

int RowsNeeded(const Control& control, int columns) {
    switch (control.kind) {
    case ControlKind::Icon:
        return 3;
    case ControlKind::GroupBox:
        return 2;
    case ControlKind::TextBox:
        return 2 + kFewestTextBoxRows;
    case ControlKind::Text: {
        std::vector<std::u32string> lines;
        for (const std::u32string& line : SplitLines(control.text))
            WrapInto(line, size_t(std::max(1, columns)), lines);
        return int(lines.size());
    }
    default:
        return 1;
    }
}

// Two controls apart in the template stay apart: side by side or one above the other, whichever
// way more cells part them at the natural scale.
void KeepApart(const std::vector<Control>& controls, std::vector<AxisSpan>& across,
               std::vector<AxisSpan>& down) {
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = 0; j < controls.size(); ++j) {
            const RECT& a = controls[i].units;
            const RECT& b = controls[j].units;
            double columnsApart = double(std::max(b.left - a.right, a.left - b.right)) / 4;
            double rowsApart = double(std::max(b.top - a.bottom, a.top - b.bottom)) / 8;
            if (a.right <= b.left && columnsApart >= rowsApart)
                across[j].after.push_back(int(i));
            else if (a.bottom <= b.top && rowsApart > columnsApart)
                down[j].after.push_back(int(i));
        }
    }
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
    std::vector<bool> besideAnother(controls_.size(), false);
    for (const AxisSpan& span : across)
        for (int before : span.after)
            besideAnother[size_t(before)] = true;
    for (size_t i = 0; i < controls_.size(); ++i)
        across[i].need = ColumnsNeeded(controls_[i], besideAnother[i], true);
    AxisCells columns = FitAxis(across, cx_, 4, cols - 2);
    // A word wider than the terminal (a long path in a message) is broken rather than clipped.
    if (columns.extent > cols - 2) {
        for (size_t i = 0; i < controls_.size(); ++i)
            across[i].need = ColumnsNeeded(controls_[i], besideAnother[i], false);
        AxisCells broken = FitAxis(across, cx_, 4, cols - 2);
        if (broken.extent < columns.extent)
            columns = broken;
    }
    // A text runs on to the dialog's edge before it wraps (cells are wider than the template
    // font's letters).
    for (size_t i = 0; i < controls_.size(); ++i)
        down[i].need = RowsNeeded(controls_[i], columns.extent - columns.spans[i].first);
    AxisCells lines = FitAxis(down, cy_, 8, rows - 2);
    for (size_t i = 0; i < controls_.size(); ++i)
        controls_[i].rect = RECT{columns.spans[i].first, lines.spans[i].first,
                                 columns.spans[i].second, lines.spans[i].second};
    // The caption's row: a corner and a rule each side of the title, and the close box.
    int captionColumns = int(title_.size()) + 4 + (hasCloseBox() ? 7 : 0);
    window_ = RECT{window_.left, window_.top,
                   window_.left + std::max({1, columns.extent, captionColumns}) + 2,
                   window_.top + std::max(1, lines.extent) + 2};
    for (Control& control : controls_) {
        if (control.kind == ControlKind::LineEdit)
            KeepCaretVisible(control);
        else if (control.kind == ControlKind::TextBox)
            ScrollBox(control, 0);
    }
}

void DialogModel::Move(int x, int y, int width, int height) {
    window_ = RECT{x, y, x + width, y + height};
}

Control* DialogModel::Find(int id) {
    for (Control& control : controls_)
        if (control.id == id)
            return &control;
    return nullptr;
}

void DialogModel::SetText(Control& control, const std::u32string& text) {
    control.text = text;
    control.caret = 0;
    control.scroll = 0;
    control.allSelected = false;
}

// A one-line box has its brackets; a multi-line one its frame, a blank margin on each side and
// its scroll bar.
int DialogModel::TextColumns(const Control& control) const {
    int frame = 2;
    if (control.kind == ControlKind::TextBox)
        frame += 2 + ((control.style & WS_VSCROLL) ? 1 : 0);
    return std::max(1, int(control.rect.right - control.rect.left) - frame);
}

int DialogModel::TextRows(const Control& control) const {
    return std::max(1, int(control.rect.bottom - control.rect.top) - 2);
}

std::vector<std::u32string> DialogModel::WrappedLines(const Control& control) const {
    std::vector<std::u32string> wrapped;
    for (const std::u32string& line : SplitLines(control.text))
        WrapInto(ExpandTabs(line), size_t(TextColumns(control)), wrapped);
    return wrapped;
}

RECT DialogModel::ScreenRect(const Control& control) const {
    int x = window_.left + 1;
    int y = window_.top + 1;
    return RECT{control.rect.left + x, control.rect.top + y, control.rect.right + x,
                control.rect.bottom + y};
}

void DialogModel::SetFocus(int index, bool byKeyboard) {
    focus_ = index;
    Control& control = controls_[size_t(index)];
    if (control.kind == ControlKind::LineEdit && byKeyboard) {
        control.allSelected = true;
        control.caret = control.text.size();
        KeepCaretVisible(control);
    }
}

void DialogModel::FocusNext(int step) {
    int count = int(controls_.size());
    if (count == 0)
        return;
    int start = focus_ < 0 ? (step > 0 ? count - 1 : 0) : focus_;
    for (int n = 1; n <= count; ++n) {
        int index = ((start + step * n) % count + count) % count;
        const Control& control = controls_[size_t(index)];
        if (control.tabStop() && control.enabled()) {
            SetFocus(index, true);
            return;
        }
    }
}

// The push button Enter works: the focused one, else the template's default.
int DialogModel::DefaultButton() const {
    if (focus_ >= 0 && IsPushButton(controls_[size_t(focus_)]))
        return focus_;
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].kind == ControlKind::DefaultPushButton)
            return int(i);
    return -1;
}

int DialogModel::HitTest(int row, int col) const {
    RECT client{window_.left + 1, window_.top + 1, window_.right - 1, window_.bottom - 1};
    if (row < client.top || row >= client.bottom || col < client.left || col >= client.right)
        return -1;
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Control& control = controls_[i];
        // Group boxes and static texts let clicks through to what lies under them.
        if (control.kind == ControlKind::GroupBox || control.kind == ControlKind::Text ||
            control.kind == ControlKind::Icon)
            continue;
        RECT r = ScreenRect(control);
        if (row >= r.top && row < r.bottom && col >= r.left && col < r.right)
            return int(i);
    }
    return -1;
}

bool DialogModel::OnCloseBox(int row, int col) const {
    return hasCloseBox() && row == window_.top && col >= window_.right - 4 &&
           col < window_.right - 1;
}

std::optional<Command> DialogModel::Click(int index) {
    Control& control = controls_[size_t(index)];
    if (!control.enabled())
        return std::nullopt;
    if (control.kind == ControlKind::CheckBox) {
        if ((control.style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            control.checked = !control.checked;
        return Command{CommandOf(control.id, kClicked), index};
    }
    if (IsPushButton(control))
        return Command{CommandOf(control.id, kClicked), index};
    return std::nullopt;
}

void DialogModel::KeepCaretVisible(Control& control) {
    size_t width = size_t(TextColumns(control));
    if (control.caret > control.text.size())
        control.caret = control.text.size();
    if (control.caret < control.scroll)
        control.scroll = control.caret;
    if (control.caret >= control.scroll + width)
        control.scroll = control.caret - width + 1;
}

void DialogModel::ScrollBox(Control& control, long lines) {
    long last = std::max(0L, long(WrappedLines(control).size()) - TextRows(control));
    long top = std::clamp(long(control.scroll) + lines, 0L, last);
    control.scroll = size_t(top);
}

std::optional<Command> DialogModel::EditKey(Control& control, const Input& input) {
    if (control.kind == ControlKind::TextBox) {
        long page = TextRows(control);
        switch (input.kind) {
        case InputKind::Up:
            ScrollBox(control, -1);
            break;
        case InputKind::Down:
            ScrollBox(control, 1);
            break;
        case InputKind::PageUp:
            ScrollBox(control, -page);
            break;
        case InputKind::PageDown:
            ScrollBox(control, page);
            break;
        case InputKind::Home:
            ScrollBox(control, -long(control.scroll));
            break;
        case InputKind::End:
            ScrollBox(control, long(WrappedLines(control).size()));
            break;
        default:
            break;
        }
        return std::nullopt;
    }
    if (control.readOnly() && input.kind != InputKind::Left && input.kind != InputKind::Right &&
        input.kind != InputKind::Home && input.kind != InputKind::End)
        return std::nullopt;
    std::u32string before = control.text;
    bool selected = control.allSelected;
    control.allSelected = false;
    switch (input.kind) {
    case InputKind::Character:
    case InputKind::Space:
        if (selected) {
            control.text.clear();
            control.caret = 0;
        }
        control.text.insert(control.caret, 1,
                            input.kind == InputKind::Space ? U' ' : input.character);
        ++control.caret;
        break;
    case InputKind::Backspace:
        if (selected) {
            control.text.clear();
            control.caret = 0;
        } else if (control.caret > 0) {
            control.text.erase(--control.caret, 1);
        }
        break;
    case InputKind::Delete:
        if (selected) {
            control.text.clear();
            control.caret = 0;
        } else if (control.caret < control.text.size()) {
            control.text.erase(control.caret, 1);
        }
        break;
    case InputKind::Left:
        control.caret = selected ? 0 : (control.caret > 0 ? control.caret - 1 : 0);
        break;
    case InputKind::Right:
        control.caret = selected ? control.text.size() : control.caret + 1;
        break;
    case InputKind::Home:
        control.caret = 0;
        break;
    case InputKind::End:
        control.caret = control.text.size();
        break;
    default:
        control.allSelected = selected;
        break;
    }
    KeepCaretVisible(control);
    if (control.text != before)
        return Command{CommandOf(control.id, kChanged), focus_};
    return std::nullopt;
}

std::optional<Command> DialogModel::Handle(const Input& input) {
    Control* focused = focus_ >= 0 ? &controls_[size_t(focus_)] : nullptr;
    bool inEdit = focused != nullptr &&
                  (focused->kind == ControlKind::LineEdit || focused->kind == ControlKind::TextBox);
    switch (input.kind) {
    case InputKind::Tab:
        FocusNext(1);
        return std::nullopt;
    case InputKind::BackTab:
        FocusNext(-1);
        return std::nullopt;
    case InputKind::Enter: {
        int button = DefaultButton();
        if (button >= 0)
            return Click(button);
        return Command{CommandOf(IDOK, kClicked), -1};
    }
    case InputKind::Escape: {
        const Control* cancel = Find(IDCANCEL);
        return Command{CommandOf(IDCANCEL, kClicked),
                       cancel != nullptr ? int(cancel - controls_.data()) : -1};
    }
    case InputKind::Close:
        if (!hasCloseBox())
            return std::nullopt;
        return Command{CommandOf(IDCANCEL, kClicked), -1};
    case InputKind::Space:
        if (focused != nullptr &&
            (IsPushButton(*focused) || focused->kind == ControlKind::CheckBox))
            return Click(focus_);
        return inEdit ? EditKey(*focused, input) : std::nullopt;
    case InputKind::Click: {
        if (OnCloseBox(input.row, input.col))
            return Command{CommandOf(IDCANCEL, kClicked), -1};
        int index = HitTest(input.row, input.col);
        if (index < 0 || !controls_[size_t(index)].enabled())
            return std::nullopt;
        Control& control = controls_[size_t(index)];
        SetFocus(index, false);
        if (control.kind == ControlKind::LineEdit) {
            RECT r = ScreenRect(control);
            long offset = std::max(0L, long(input.col) - long(r.left) - 1);
            control.allSelected = false;
            control.caret = std::min(control.text.size(), control.scroll + size_t(offset));
            return std::nullopt;
        }
        return Click(index);
    }
    case InputKind::WheelUp:
    case InputKind::WheelDown: {
        int index = HitTest(input.row, input.col);
        if (index < 0 || controls_[size_t(index)].kind != ControlKind::TextBox)
            index = (focused != nullptr && focused->kind == ControlKind::TextBox) ? focus_ : -1;
        if (index >= 0)
            ScrollBox(controls_[size_t(index)],
                      input.kind == InputKind::WheelUp ? -kWheelLines : kWheelLines);
        return std::nullopt;
    }
    default:
        return inEdit ? EditKey(*focused, input) : std::nullopt;
    }
}

void DialogModel::Draw(CharGrid& grid) const {
    const RECT& w = window_;
    grid.ClipTo(w.top, w.left, w.bottom, w.right);
    grid.Fill(w.top, w.left, w.bottom, w.right);
    grid.Frame(w.top, w.left, w.bottom, w.right);
    // The caption keeps clear of the corner, the close box of the caption.
    int captionEnd = w.right - 1;
    if (hasCloseBox()) {
        std::u32string key = U" " + Utf8ToChars(kCloseKeyName) + U" ";
        captionEnd = w.right - 4 - int(key.size());
        grid.PutText(w.top, captionEnd, key);
        grid.PutText(w.top, w.right - 4, U"[X]", cell_style::kBold);
    }
    grid.ClipTo(w.top, w.left, w.bottom, captionEnd);
    grid.PutText(w.top, w.left + 2, U" " + title_ + U" ", cell_style::kBold);
    RECT client{w.left + 1, w.top + 1, w.right - 1, w.bottom - 1};
    grid.ClipTo(client.top, client.left, client.bottom, client.right);
    int marked = DefaultButton();
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Control& control = controls_[i];
        RECT r = ScreenRect(control);
        int width = r.right - r.left;
        bool focused = int(i) == focus_;
        uint8_t style = control.enabled() ? cell_style::kPlain : cell_style::kGreyed;
        uint8_t focusStyle = focused ? cell_style::kReverse : style;
        switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton: {
            bool isDefault = int(i) == marked;
            std::u32string label =
                (isDefault ? U"[>" : U"[ ") + control.text + (isDefault ? U"<]" : U" ]");
            int col = r.left + std::max(0, (width - int(label.size())) / 2);
            int row = r.top + (r.bottom - r.top - 1) / 2;
            grid.PutText(row, col, label,
                         uint8_t(focusStyle | (isDefault ? cell_style::kBold : 0)));
            break;
        }
        case ControlKind::CheckBox:
            grid.PutText(r.top, r.left, control.checked ? U"[x]" : U"[ ]", style);
            grid.PutText(r.top, r.left + 3, control.text, focusStyle);
            break;
        case ControlKind::GroupBox:
            grid.Frame(r.top, r.left, r.bottom, r.right, style);
            if (!control.text.empty())
                grid.PutText(r.top, r.left + 1, U" " + control.text + U" ", style);
            break;
        case ControlKind::Text: {
            // As Fit measured it: on to the dialog's edge.
            int room = std::max(1, int(client.right) - int(r.left));
            std::vector<std::u32string> lines;
            for (const std::u32string& line : SplitLines(control.text))
                WrapInto(line, size_t(room), lines);
            uint32_t align = control.style & SS_TYPEMASK;
            for (size_t n = 0; n < lines.size(); ++n) {
                int length = int(lines[n].size());
                int col = r.left;
                if (align == SS_CENTER && length < width)
                    col += (width - length) / 2;
                else if (align == SS_RIGHT && length < width)
                    col += width - length;
                grid.PutText(r.top + int(n), col, lines[n], style);
            }
            break;
        }
        case ControlKind::Icon: {
            int col = r.left + std::max(0, (width - 3) / 2);
            for (int n = 0; n < 3; ++n)
                grid.PutText(r.top + n, col, kIconGlyph[n], style);
            break;
        }
        case ControlKind::LineEdit: {
            int columns = TextColumns(control);
            grid.Put(r.top, r.left, '[', style);
            grid.Put(r.top, r.right - 1, ']', style);
            std::u32string shown = control.scroll < control.text.size()
                                       ? control.text.substr(control.scroll, size_t(columns))
                                       : std::u32string();
            shown.resize(size_t(columns), U' ');
            uint8_t textStyle = (focused && control.allSelected) ? cell_style::kReverse : style;
            grid.PutText(r.top, r.left + 1, shown, textStyle);
            break;
        }
        case ControlKind::TextBox: {
            grid.Frame(r.top, r.left, r.bottom, r.right,
                       focused ? uint8_t(style | cell_style::kBold) : style);
            std::vector<std::u32string> lines = WrappedLines(control);
            int rows = TextRows(control);
            for (int n = 0; n < rows && control.scroll + size_t(n) < lines.size(); ++n)
                grid.PutText(r.top + 1 + n, r.left + 2, lines[control.scroll + size_t(n)], style);
            if (control.style & WS_VSCROLL) {
                int col = r.right - 2;
                int last = std::max(0, int(lines.size()) - rows);
                for (int n = 0; n < rows; ++n)
                    grid.PutLine(r.top + 1 + n, col, Line::ScrollTrack, style);
                if (rows >= 3) {
                    int track = rows - 2;
                    int thumb = last == 0 ? 0 : int(long(track - 1) * long(control.scroll) / last);
                    grid.Put(r.top + 1 + 1 + thumb, col, '#', style);
                }
                grid.Put(r.top + 1, col, '^', style);
                grid.Put(r.top + rows, col, 'v', style);
            }
            break;
        }
        }
    }
    grid.ClipToGrid();
}

std::optional<std::pair<int, int>> DialogModel::CaretCell() const {
    if (focus_ < 0)
        return std::nullopt;
    const Control& control = controls_[size_t(focus_)];
    if (control.kind != ControlKind::LineEdit)
        return std::nullopt;
    RECT r = ScreenRect(control);
    int row = r.top;
    int col = r.left + 1 + int(control.caret - control.scroll);
    if (row <= window_.top || row >= window_.bottom - 1 || col <= window_.left ||
        col >= window_.right - 1)
        return std::nullopt;
    return std::make_pair(row, col);
}
