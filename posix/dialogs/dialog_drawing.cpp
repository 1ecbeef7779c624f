// Drawing a dialog into a grid: its frame and caption, then each control by its kind, in the cell
// styles of its state.
#include "posix/dialogs/dialog_model.h"

#include <algorithm>

#include "posix/dialogs/control_text.h"
#include "posix/text/utf16.h"

const char kCloseKeyName[] = "F4";

namespace {

const char32_t* const kIconGlyph[] = {U"\\|/", U"-*-", U"/|\\"};

// Where a control is drawn and in which styles, as its state and the dialog's focus make them.
struct Look {
    RECT rect = {};                          // screen cells, right and bottom exclusive
    int textRoom = 0;                        // the cells a static text has for its lines
    bool focused = false;                    // it has the keyboard focus
    bool isDefault = false;                  // the push button Enter works
    uint8_t style = cell_style::kPlain;      // greyed when it is disabled
    uint8_t focusStyle = cell_style::kPlain; // reversed when it has the focus
};

int Width(const RECT& r) {
    return int(r.right - r.left);
}

void DrawPushButton(CharGrid& grid, const Control& control, const Look& look) {
    const RECT& r = look.rect;
    std::u32string label =
        (look.isDefault ? U"[>" : U"[ ") + control.text + (look.isDefault ? U"<]" : U" ]");
    int col = r.left + std::max(0, (Width(r) - int(label.size())) / 2);
    int row = r.top + (r.bottom - r.top - 1) / 2;
    grid.PutText(row, col, label,
                 uint8_t(look.focusStyle | (look.isDefault ? cell_style::kBold : 0)));
}

void DrawCheckBox(CharGrid& grid, const Control& control, const Look& look) {
    const RECT& r = look.rect;
    // A greyed box says so in its mark, for terminals that show no dim or colour.
    const char32_t* mark = !control.enabled() ? U"[-]" : control.checked ? U"[x]" : U"[ ]";
    grid.PutText(r.top, r.left, mark, look.style);
    grid.PutText(r.top, r.left + 3, control.text, look.focusStyle);
}

void DrawGroupBox(CharGrid& grid, const Control& control, const Look& look) {
    const RECT& r = look.rect;
    grid.Frame(r.top, r.left, r.bottom, r.right, look.style);
    if (!control.text.empty())
        grid.PutText(r.top, r.left + 1, U" " + control.text + U" ", look.style);
}

void DrawStaticText(CharGrid& grid, const Control& control, const Look& look) {
    const RECT& r = look.rect;
    int width = Width(r);
    std::vector<std::u32string> lines;
    for (const std::u32string& line : SplitLines(control.text))
        WrapInto(line, size_t(look.textRoom), lines);
    uint32_t align = control.style & SS_TYPEMASK;
    for (size_t n = 0; n < lines.size(); ++n) {
        int length = int(lines[n].size());
        int col = r.left;
        if (align == SS_CENTER && length < width)
            col += (width - length) / 2;
        else if (align == SS_RIGHT && length < width)
            col += width - length;
        grid.PutText(r.top + int(n), col, lines[n], look.style);
    }
}

void DrawIcon(CharGrid& grid, const Look& look) {
    const RECT& r = look.rect;
    int col = r.left + std::max(0, (Width(r) - 3) / 2);
    for (int n = 0; n < 3; ++n)
        grid.PutText(r.top + n, col, kIconGlyph[n], look.style);
}

void DrawLineEdit(CharGrid& grid, const Control& control, const Look& look) {
    const RECT& r = look.rect;
    int columns = TextColumns(control);
    grid.Put(r.top, r.left, '[', look.style);
    grid.Put(r.top, r.right - 1, ']', look.style);
    std::u32string shown = control.scroll < control.text.size()
                               ? control.text.substr(control.scroll, size_t(columns))
                               : std::u32string();
    shown.resize(size_t(columns), U' ');
    uint8_t textStyle = (look.focused && control.allSelected)
                            ? cell_style::kReverse
                            : uint8_t(look.style | cell_style::kField);
    grid.PutText(r.top, r.left + 1, shown, textStyle);
}

// Inside the box's right edge: arrows at the ends, and a thumb on the track between them once
// there is room for one.
void DrawScrollBar(CharGrid& grid, const Control& control, int lineCount, const Look& look) {
    const RECT& r = look.rect;
    int rows = TextRows(control);
    int col = r.right - 2;
    int last = std::max(0, lineCount - rows);
    for (int n = 0; n < rows; ++n)
        grid.PutLine(r.top + 1 + n, col, Line::ScrollTrack, look.style);
    if (rows >= 3) {
        int track = rows - 2;
        int thumb = last == 0 ? 0 : int(long(track - 1) * long(control.scroll) / last);
        grid.Put(r.top + 1 + 1 + thumb, col, '#', look.style);
    }
    grid.Put(r.top + 1, col, '^', look.style);
    grid.Put(r.top + rows, col, 'v', look.style);
}

void DrawTextBox(CharGrid& grid, const Control& control, const Look& look) {
    const RECT& r = look.rect;
    // Its frame is doubled while it has the focus, the mark that it takes the arrows and pages.
    grid.Frame(r.top, r.left, r.bottom, r.right, look.style, look.focused);
    std::vector<std::u32string> lines = WrappedLines(control);
    int rows = TextRows(control);
    for (int n = 0; n < rows && control.scroll + size_t(n) < lines.size(); ++n)
        grid.PutText(r.top + 1 + n, r.left + 2, lines[control.scroll + size_t(n)], look.style);
    if (control.style & WS_VSCROLL)
        DrawScrollBar(grid, control, int(lines.size()), look);
}

void DrawControl(CharGrid& grid, const Control& control, const Look& look) {
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        DrawPushButton(grid, control, look);
        break;
    case ControlKind::CheckBox:
        DrawCheckBox(grid, control, look);
        break;
    case ControlKind::GroupBox:
        DrawGroupBox(grid, control, look);
        break;
    case ControlKind::Text:
        DrawStaticText(grid, control, look);
        break;
    case ControlKind::Icon:
        DrawIcon(grid, look);
        break;
    case ControlKind::LineEdit:
        DrawLineEdit(grid, control, look);
        break;
    case ControlKind::TextBox:
        DrawTextBox(grid, control, look);
        break;
    }
}

// The frame, with the caption in its top row; the caption keeps clear of the corner, and of the
// close box when there is one.
void DrawWindow(CharGrid& grid, const RECT& w, const std::u32string& title, bool closeBox) {
    grid.ClipTo(w.top, w.left, w.bottom, w.right);
    grid.Fill(w.top, w.left, w.bottom, w.right, cell_style::kWindow);
    grid.Frame(w.top, w.left, w.bottom, w.right);
    grid.PutLine(w.top, w.left, Line::TopLeft, cell_style::kCaption);
    for (int col = w.left + 1; col < w.right - 1; ++col)
        grid.PutLine(w.top, col, Line::Horizontal, cell_style::kCaption);
    grid.PutLine(w.top, w.right - 1, Line::TopRight, cell_style::kCaption);
    int captionEnd = w.right - 1;
    uint8_t bold = cell_style::kCaption | cell_style::kBold;
    if (closeBox) {
        std::u32string key = U" " + Utf8ToChars(kCloseKeyName) + U" ";
        captionEnd = w.right - 4 - int(key.size());
        grid.PutText(w.top, captionEnd, key, cell_style::kCaption);
        grid.PutText(w.top, w.right - 4, U"[X]", bold);
    }
    grid.ClipTo(w.top, w.left, w.bottom, captionEnd);
    grid.PutText(w.top, w.left + 2, U" " + title + U" ", bold);
}

} // namespace

void DialogModel::Draw(CharGrid& grid) const {
    DrawWindow(grid, window_, title_, hasCloseBox());
    RECT client = ClientRect();
    int marked = DefaultButton();
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Control& control = controls_[i];
        RECT shown = ShownRect(control);
        grid.ClipTo(shown.top, shown.left, shown.bottom, shown.right);
        Look look;
        look.rect = ScreenRect(control);
        look.textRoom = StaticTextRoom(int(control.rect.left), int(control.rect.right),
                                       int(client.right - client.left), textMargins_);
        look.focused = int(i) == focus_;
        look.isDefault = int(i) == marked;
        look.style = control.enabled() ? cell_style::kPlain : cell_style::kGreyed;
        look.focusStyle = look.focused ? cell_style::kReverse : look.style;
        DrawControl(grid, control, look);
    }
    // A scrolled body says in the frame beside it that there is more above or below.
    grid.ClipTo(window_.top, window_.left, window_.bottom, window_.right);
    if (bodyScroll_ > 0)
        grid.Put(client.top, window_.right - 1, '^', cell_style::kBold);
    if (bodyScroll_ + bodyRows_ < buttonRowsTop_)
        grid.Put(client.top + bodyRows_ - 1, window_.right - 1, 'v', cell_style::kBold);
    grid.ClipToGrid();
}

std::optional<std::pair<int, int>> DialogModel::CaretCell() const {
    if (focus_ < 0)
        return std::nullopt;
    const Control& control = controls_[size_t(focus_)];
    if (control.kind != ControlKind::LineEdit)
        return std::nullopt;
    RECT r = ScreenRect(control);
    RECT shown = ShownRect(control);
    int row = r.top;
    int col = r.left + 1 + int(control.caret - control.scroll);
    if (row < shown.top || row >= shown.bottom || col < shown.left || col >= shown.right)
        return std::nullopt;
    return std::make_pair(row, col);
}
