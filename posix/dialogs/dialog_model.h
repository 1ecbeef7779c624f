// A dialog window of the terminal dialog manager, apart from any terminal: its controls from the
// template, keyboard focus, the keys and mouse events a user gives, and its drawing into a grid.
// Its state and focus are in dialog_model.cpp, its layout in dialog_layout.cpp, the input it takes
// in dialog_input.cpp and its drawing in dialog_drawing.cpp; the text inside a control is in
// control_text.h.
//
// Geometry: one dialog unit is a quarter of a character cell across and an eighth of one down, as
// long as the dialog fits the desktop; a dialog that does not is laid out smaller (dialog_fit.h),
// and one still too tall keeps its buttons in view and scrolls the rest.
// Screen coordinates are character cells, (0, 0) at the terminal's top-left corner, so the
// rectangles of GetWindowRect and MoveWindow are in cells and CenterDialog centres on cells.
// A dialog's window is its client area (the template's size in cells) with a one-cell frame; the
// caption sits in the frame's top row.
#pragma once

#include "posix/internal_header.h"

#include <stdint.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "posix/dialogs/char_grid.h"
#include "posix/api/win_types.h"
#include "resources/window_styles.h"

// One control as a template gives it; the class is "BUTTON", "EDIT" or "STATIC" (upper case).
struct ControlLayout {
    int id = -1;
    std::string className;
    uint32_t style = 0;
    std::u32string text;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
};

struct DialogLayout {
    uint32_t style = 0;
    std::u32string title;
    int cx = 0, cy = 0; // dialog units
    std::vector<ControlLayout> controls;
};

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    CheckBox,
    GroupBox,
    Text,
    Icon,
    LineEdit,
    TextBox, // multi-line, read-only or not
};

struct Control {
    int id = -1;
    ControlKind kind = ControlKind::Text;
    std::string className;
    uint32_t style = 0;
    std::u32string text; // characters, as the terminal shows and edits them
    bool checked = false;
    RECT rect = {};  // client cells, right and bottom exclusive
    RECT units = {}; // the template's rectangle, in dialog units

    bool enabled() const { return (style & WS_DISABLED) == 0; }
    bool tabStop() const { return (style & WS_TABSTOP) != 0; }
    bool readOnly() const { return (style & ES_READONLY) != 0; }

    // Edit state: caret as a character offset, first visible column (one line) or line
    // (multi-line), and whether the whole text is selected, as after the dialog manager tabs into
    // an edit.
    size_t caret = 0;
    size_t scroll = 0;
    bool allSelected = false;
};

enum class InputKind {
    Tab,
    BackTab,
    Enter,
    Escape,
    Space,
    Character,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Close, // the close box's key, or a click on it
    Click,
    WheelUp,
    WheelDown,
};

struct Input {
    InputKind kind;
    char32_t character = 0; // Character
    int row = 0;            // Click, WheelUp, WheelDown: screen cell
    int col = 0;
};

// The command a control sends its dialog: WM_COMMAND with wParam = id | code << 16.
struct Command {
    WPARAM wParam;
    int controlIndex; // -1 when it comes from no control (Escape, the close box)
};

// The key that works the close box, as the screen names it in the frame.
extern const char kCloseKeyName[];

class DialogModel {
public:
    // Laid out at the natural scale.
    explicit DialogModel(const DialogLayout& layout);

    const std::u32string& title() const { return title_; }
    bool hasCloseBox() const { return (style_ & WS_SYSMENU) != 0; }
    RECT windowRect() const { return window_; }
    void Move(int x, int y, int width, int height);
    // Lays the dialog out again for a desktop of cols x rows cells, its top-left corner kept.
    void Fit(int cols, int rows);

    std::vector<Control>& controls() { return controls_; }
    const std::vector<Control>& controls() const { return controls_; }
    Control* Find(int id);
    // -1 when no control has the focus.
    int focus() const { return focus_; }

    void SetText(Control& control, const std::u32string& text);

    // The command the input makes the dialog send, if any.
    std::optional<Command> Handle(const Input& input);

    // EndDialog's mark: the modal loop closes the dialog once the current message is handled.
    void End(INT_PTR result) {
        ended_ = true;
        result_ = result;
    }
    bool ended() const { return ended_; }
    INT_PTR result() const { return result_; }

    // The screen cells where a control is drawn, a scrolled body's offset included.
    RECT ScreenRect(const Control& control) const;

    void Draw(CharGrid& grid) const;
    // The screen cell of the caret, when an edit has the focus and its caret is inside the dialog.
    std::optional<std::pair<int, int>> CaretCell() const;

private:
    // State and focus.
    void FocusNext(int step);
    // The arrows' move: to the next or previous control of the focused one's group that can take
    // the focus, round within the group.
    void FocusInGroup(int step);
    void SetFocus(int index, bool byKeyboard);
    int DefaultButton() const;
    RECT ClientRect() const;
    // A dialog taller than the desktop keeps its buttons' rows at the foot of its client area and
    // scrolls the rest (the body) above them; these are the screen rows where a control shows.
    bool InButtonRows(const Control& control) const;
    RECT ShownRect(const Control& control) const;
    void FitBody(int clientRows, int rows);
    void ScrollBody(int rows);
    void ShowInBody(const Control& control);
    // Input.
    int HitTest(int row, int col) const;
    bool OnCloseBox(int row, int col) const;
    std::optional<Command> ClickAt(int row, int col);
    void Wheel(const Input& input);

    std::u32string title_;
    uint32_t style_;
    int cx_, cy_; // dialog units
    RECT window_;
    bool textMargins_ = true; // static texts wrap a cell short of the frame
    int buttonRowsTop_ = 0;   // the client row where the buttons' rows start, as laid out
    int bodyRows_ = 0;        // client rows shown above them
    int bodyScroll_ = 0;      // rows of the body scrolled off its top
    std::vector<Control> controls_;
    int focus_ = -1;
    bool ended_ = false;
    INT_PTR result_ = 0;
};
