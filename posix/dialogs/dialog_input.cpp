// The keys and mouse events a dialog takes. Tab, Enter, Escape and the close box belong to the
// dialog, and so do the arrows where the focused control is no edit; every other key goes to the
// focused control, by its kind.
#include "posix/dialogs/dialog_model.h"

#include <algorithm>

#include "posix/api/dialog_manager.h"
#include "posix/dialogs/control_text.h"

namespace {

constexpr WPARAM kClicked = 0;      // BN_CLICKED
constexpr WPARAM kChanged = 0x0300; // EN_CHANGE
constexpr long kWheelLines = 3;

WPARAM CommandOf(int id, WPARAM code) {
    return WPARAM(WORD(id)) | (code << 16);
}

// A push button or check box pressed, by a key or the mouse.
std::optional<Command> Press(Control& control, int index) {
    if (!control.enabled())
        return std::nullopt;
    if (control.kind == ControlKind::CheckBox && (control.style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
        control.checked = !control.checked;
    return Command{CommandOf(control.id, kClicked), index};
}

std::optional<Command> ButtonKey(Control& control, int index, const Input& input) {
    if (input.kind == InputKind::Space)
        return Press(control, index);
    return std::nullopt;
}

// A key that moves a one-line box's caret; false for any other. A selection collapses to the end
// the key moves towards.
bool MoveCaret(Control& control, InputKind key, bool selected) {
    switch (key) {
    case InputKind::Left:
        control.caret = selected ? 0 : (control.caret > 0 ? control.caret - 1 : 0);
        return true;
    case InputKind::Right:
        control.caret = selected ? control.text.size() : control.caret + 1;
        return true;
    case InputKind::Home:
        control.caret = 0;
        return true;
    case InputKind::End:
        control.caret = control.text.size();
        return true;
    default:
        return false;
    }
}

// A key that types into a one-line box or erases from it; false for any other. Typing over a
// selection replaces it, and erasing erases all of it.
bool EditText(Control& control, const Input& input, bool selected) {
    bool typed = input.kind == InputKind::Character || input.kind == InputKind::Space;
    if (!typed && input.kind != InputKind::Backspace && input.kind != InputKind::Delete)
        return false;
    if (selected) {
        control.text.clear();
        control.caret = 0;
    } else if (input.kind == InputKind::Backspace && control.caret > 0) {
        control.text.erase(--control.caret, 1);
    } else if (input.kind == InputKind::Delete && control.caret < control.text.size()) {
        control.text.erase(control.caret, 1);
    }
    if (typed) {
        control.text.insert(control.caret, 1,
                            input.kind == InputKind::Space ? U' ' : input.character);
        ++control.caret;
    }
    return true;
}

std::optional<Command> LineEditKey(Control& control, int index, const Input& input) {
    std::u32string before = control.text;
    bool selected = control.allSelected;
    if (MoveCaret(control, input.kind, selected))
        control.allSelected = false;
    else if (control.readOnly())
        return std::nullopt;
    else if (EditText(control, input, selected))
        control.allSelected = false;
    KeepCaretVisible(control);
    if (control.text != before)
        return Command{CommandOf(control.id, kChanged), index};
    return std::nullopt;
}

// A multi-line box only scrolls, whether it is read-only or not.
void TextBoxKey(Control& control, const Input& input) {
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
}

// A key the dialog leaves to its focused control.
std::optional<Command> ControlKey(Control& control, int index, const Input& input) {
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::CheckBox:
        return ButtonKey(control, index, input);
    case ControlKind::LineEdit:
        return LineEditKey(control, index, input);
    case ControlKind::TextBox:
        TextBoxKey(control, input);
        break;
    case ControlKind::GroupBox:
    case ControlKind::Text:
    case ControlKind::Icon:
        break;
    }
    return std::nullopt;
}

// A click in a one-line box puts the caret at the character clicked, or after the last one.
void PlaceCaret(Control& control, const RECT& screen, int col) {
    long offset = std::max(0L, long(col) - long(screen.left) - 1);
    control.allSelected = false;
    control.caret = std::min(control.text.size(), control.scroll + size_t(offset));
}

// A click on an enabled control, given the focus already; col is the screen column.
std::optional<Command> ControlClick(Control& control, int index, const RECT& screen, int col) {
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::CheckBox:
        return Press(control, index);
    case ControlKind::LineEdit:
        PlaceCaret(control, screen, col);
        break;
    case ControlKind::TextBox:
    case ControlKind::GroupBox:
    case ControlKind::Text:
    case ControlKind::Icon:
        break;
    }
    return std::nullopt;
}

// Edits keep the arrows for their caret and scrolling; elsewhere they move the focus.
bool TakesArrows(const Control& control) {
    return control.kind == ControlKind::LineEdit || control.kind == ControlKind::TextBox;
}

int ArrowStep(InputKind kind) {
    switch (kind) {
    case InputKind::Left:
    case InputKind::Up:
        return -1;
    case InputKind::Right:
    case InputKind::Down:
        return 1;
    default:
        return 0;
    }
}

// Page Up and Page Down, Home and End scroll the body of a dialog too tall for the desktop, where
// the focused control does not take them; in pages, or to an end.
int BodyScroll(InputKind kind, int page, int all) {
    switch (kind) {
    case InputKind::PageUp:
        return -page;
    case InputKind::PageDown:
        return page;
    case InputKind::Home:
        return -all;
    case InputKind::End:
        return all;
    default:
        return 0;
    }
}

// Group boxes and static texts let clicks through to what lies under them.
bool TakesClicks(const Control& control) {
    return control.kind != ControlKind::GroupBox && control.kind != ControlKind::Text &&
           control.kind != ControlKind::Icon;
}

} // namespace

std::optional<Command> DialogModel::Handle(const Input& input) {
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
            return Press(controls_[size_t(button)], button);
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
    case InputKind::Click:
        return ClickAt(input.row, input.col);
    case InputKind::WheelUp:
    case InputKind::WheelDown:
        Wheel(input);
        return std::nullopt;
    default:
        if (focus_ < 0)
            return std::nullopt;
        if (ArrowStep(input.kind) != 0 && !TakesArrows(controls_[size_t(focus_)])) {
            FocusInGroup(ArrowStep(input.kind));
            return std::nullopt;
        }
        int scroll = BodyScroll(input.kind, std::max(1, bodyRows_), buttonRowsTop_);
        if (scroll != 0 && !TakesArrows(controls_[size_t(focus_)])) {
            ScrollBody(scroll);
            return std::nullopt;
        }
        return ControlKey(controls_[size_t(focus_)], focus_, input);
    }
}

int DialogModel::HitTest(int row, int col) const {
    RECT client = ClientRect();
    if (row < client.top || row >= client.bottom || col < client.left || col >= client.right)
        return -1;
    for (size_t i = 0; i < controls_.size(); ++i) {
        if (!TakesClicks(controls_[i]))
            continue;
        RECT r = ScreenRect(controls_[i]);
        RECT shown = ShownRect(controls_[i]);
        if (row >= std::max(r.top, shown.top) && row < std::min(r.bottom, shown.bottom) &&
            col >= r.left && col < r.right)
            return int(i);
    }
    return -1;
}

bool DialogModel::OnCloseBox(int row, int col) const {
    return hasCloseBox() && row == window_.top && col >= window_.right - 4 &&
           col < window_.right - 1;
}

std::optional<Command> DialogModel::ClickAt(int row, int col) {
    if (OnCloseBox(row, col))
        return Command{CommandOf(IDCANCEL, kClicked), -1};
    int index = HitTest(row, col);
    if (index < 0 || !controls_[size_t(index)].enabled())
        return std::nullopt;
    SetFocus(index, false);
    Control& control = controls_[size_t(index)];
    return ControlClick(control, index, ScreenRect(control), col);
}

// The wheel scrolls the box under the mouse, else the focused one, else the dialog's body.
void DialogModel::Wheel(const Input& input) {
    int index = HitTest(input.row, input.col);
    if (index < 0 || controls_[size_t(index)].kind != ControlKind::TextBox)
        index =
            (focus_ >= 0 && controls_[size_t(focus_)].kind == ControlKind::TextBox) ? focus_ : -1;
    long lines = input.kind == InputKind::WheelUp ? -kWheelLines : kWheelLines;
    if (index >= 0)
        ScrollBox(controls_[size_t(index)], lines);
    else
        ScrollBody(int(lines));
}
