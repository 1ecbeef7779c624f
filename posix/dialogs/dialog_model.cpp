#include "posix/dialogs/dialog_model.h"

#include <algorithm>
#include <limits>

#include "posix/api/dialog_manager.h"
#include "posix/dialogs/control_text.h"

namespace {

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

RECT DialogModel::ClientRect() const {
    return RECT{window_.left + 1, window_.top + 1, window_.right - 1, window_.bottom - 1};
}

bool DialogModel::InButtonRows(const Control& control) const {
    return control.rect.top >= buttonRowsTop_;
}

RECT DialogModel::ScreenRect(const Control& control) const {
    RECT client = ClientRect();
    int shift = InButtonRows(control) ? bodyRows_ - buttonRowsTop_ : -bodyScroll_;
    return RECT{control.rect.left + client.left, control.rect.top + client.top + shift,
                control.rect.right + client.left, control.rect.bottom + client.top + shift};
}

// Within the client area, as MoveWindow may have made it smaller than the layout.
RECT DialogModel::ShownRect(const Control& control) const {
    RECT client = ClientRect();
    int split = std::min(int(client.bottom), int(client.top) + bodyRows_);
    if (InButtonRows(control))
        return RECT{client.left, split, client.right, client.bottom};
    return RECT{client.left, client.top, client.right, split};
}

// The buttons' rows run from the highest push button down to the foot of what is below it.
void DialogModel::FitBody(int clientRows, int rows) {
    buttonRowsTop_ = clientRows;
    for (const Control& control : controls_)
        if (IsPushButton(control))
            buttonRowsTop_ = std::min(buttonRowsTop_, int(control.rect.top));
    int buttonRowsBottom = buttonRowsTop_;
    for (const Control& control : controls_)
        if (InButtonRows(control))
            buttonRowsBottom = std::max(buttonRowsBottom, int(control.rect.bottom));
    int shownRows = std::min(clientRows, std::max(1, rows - 2));
    if (shownRows == clientRows) {
        buttonRowsTop_ = clientRows;
        bodyRows_ = clientRows;
    } else {
        bodyRows_ = std::max(0, shownRows - (buttonRowsBottom - buttonRowsTop_));
        window_.bottom = window_.top + shownRows + 2;
    }
    ScrollBody(0);
    if (focus_ >= 0)
        ShowInBody(controls_[size_t(focus_)]);
}

void DialogModel::ScrollBody(int rows) {
    bodyScroll_ = std::clamp(bodyScroll_ + rows, 0, std::max(0, buttonRowsTop_ - bodyRows_));
}

void DialogModel::ShowInBody(const Control& control) {
    if (InButtonRows(control))
        return;
    if (control.rect.bottom > bodyScroll_ + bodyRows_)
        ScrollBody(int(control.rect.bottom) - bodyScroll_ - bodyRows_);
    if (control.rect.top < bodyScroll_)
        ScrollBody(int(control.rect.top) - bodyScroll_);
}

void DialogModel::SetFocus(int index, bool byKeyboard) {
    focus_ = index;
    Control& control = controls_[size_t(index)];
    ShowInBody(control);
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

// A group runs from a control with WS_GROUP (or the first control) to the next one with it; the
// arrows visit its buttons, check boxes and edits that are enabled, as on Windows.
void DialogModel::FocusInGroup(int step) {
    if (focus_ < 0)
        return;
    int first = focus_;
    while (first > 0 && (controls_[size_t(first)].style & WS_GROUP) == 0)
        --first;
    int end = focus_ + 1;
    while (end < int(controls_.size()) && (controls_[size_t(end)].style & WS_GROUP) == 0)
        ++end;
    int count = end - first;
    for (int n = 1; n < count; ++n) {
        int index = first + ((focus_ - first + step * n) % count + count) % count;
        const Control& control = controls_[size_t(index)];
        bool takesFocus = control.kind != ControlKind::GroupBox &&
                          control.kind != ControlKind::Text && control.kind != ControlKind::Icon;
        if (takesFocus && control.enabled()) {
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
