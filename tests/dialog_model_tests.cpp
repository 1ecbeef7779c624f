// The dialog model by itself: keys and clicks in, commands and a drawn grid out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posix/dialogs/control_text.h"
#include "posix/dialogs/dialog_model.h"
#include "posix/text/utf16.h"
#include "posix/api/dialog_manager.h"

namespace {

constexpr uint32_t kButton = WS_TABSTOP;
constexpr uint32_t kBox = BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP;

// One control of every kind the installer's templates use, plus a disabled box.
DialogLayout SampleLayout(uint32_t style = WS_SYSMENU) {
    DialogLayout layout;
    layout.style = style;
    layout.title = U"Sample dialog";
    layout.cx = 200;
    layout.cy = 160;
    layout.controls = {
        {1, "BUTTON", BS_DEFPUSHBUTTON | kButton, U"OK", 143, 140, 50, 14},
        {2, "BUTTON", BS_PUSHBUTTON | kButton, U"Cancel", 7, 140, 50, 14},
        {-1, "STATIC", SS_CENTER | WS_GROUP, U"Centred\n line two", 40, 4, 120, 16},
        {10, "BUTTON", kBox, U"  Tick me", 20, 24, 100, 10},
        {11, "BUTTON", kBox | WS_DISABLED, U"", 20, 36, 11, 10},
        {-1, "BUTTON", BS_GROUPBOX, U"Frame", 7, 48, 186, 24},
        {12, "EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, U"C:\\Start", 17, 56, 44,
         14},
        {13, "EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, U"", 7, 76,
         100, 56},
        {-1, "STATIC", SS_ICON, U"", 170, 4, 18, 20},
    };
    return layout;
}

int IndexOf(const DialogModel& model, int id) {
    for (size_t i = 0; i < model.controls().size(); ++i)
        if (model.controls()[i].id == id)
            return int(i);
    return -1;
}

void Press(DialogModel& model, InputKind kind, int times = 1) {
    for (int i = 0; i < times; ++i)
        model.Handle(Input{kind});
}

void FocusOn(DialogModel& model, int id) {
    for (size_t n = 0; n < model.controls().size() && model.focus() != IndexOf(model, id); ++n)
        Press(model, InputKind::Tab);
    ASSERT_EQ(model.focus(), IndexOf(model, id));
}

void TypeText(DialogModel& model, const std::u32string& text) {
    for (char32_t c : text) {
        Input input{c == ' ' ? InputKind::Space : InputKind::Character};
        input.character = c;
        model.Handle(input);
    }
}

std::vector<std::string> Drawn(const DialogModel& model) {
    RECT w = model.windowRect();
    CharGrid grid(w.bottom, w.right);
    model.Draw(grid);
    return grid.Lines();
}

bool ScreenHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(DialogModel, GeometryIsAQuarterCellAcrossAndAnEighthDown) {
    DialogLayout license;
    license.cx = 337;
    license.cy = 218;
    DialogModel model(license);
    RECT w = model.windowRect();
    EXPECT_EQ(w.right - w.left, 84 + 2);
    EXPECT_EQ(w.bottom - w.top, 27 + 2);

    struct Case {
        ControlLayout layout;
        RECT cells;
    } cases[] = {
        {{1, "BUTTON", 0, U"Install", 143, 146, 50, 14}, {36, 18, 48, 20}},
        {{1000, "BUTTON", kBox, U"", 41, 94, 104, 10}, {10, 12, 36, 13}},
        {{1001, "BUTTON", kBox, U"", 41, 118, 11, 10}, {10, 15, 13, 16}},
        {{-1, "STATIC", 0, U"", 57, 119, 74, 8}, {14, 15, 33, 16}},
        {{1006, "EDIT", ES_MULTILINE, U"", 7, 27, 323, 152}, {2, 3, 83, 22}},
        // Tiny controls still take a cell.
        {{-1, "STATIC", 0, U"", 0, 0, 1, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        DialogLayout layout;
        layout.cx = 200;
        layout.cy = 200;
        layout.controls = {c.layout};
        RECT r = DialogModel(layout).controls()[0].rect;
        EXPECT_EQ(r.left, c.cells.left) << c.layout.x;
        EXPECT_EQ(r.top, c.cells.top) << c.layout.y;
        EXPECT_EQ(r.right, c.cells.right) << c.layout.x << "+" << c.layout.cx;
        EXPECT_EQ(r.bottom, c.cells.bottom) << c.layout.y << "+" << c.layout.cy;
    }
}

TEST(DialogModel, TabVisitsEnabledTabStopsInTemplateOrder) {
    DialogModel model(SampleLayout());
    // The first enabled tab stop is the default button; the disabled box, the texts, the frame
    // and the icon are never visited.
    const int forward[] = {1, 2, 10, 12, 13, 1};
    EXPECT_EQ(model.focus(), IndexOf(model, 1));
    for (int n = 1; n < 6; ++n) {
        Press(model, InputKind::Tab);
        EXPECT_EQ(model.focus(), IndexOf(model, forward[n])) << "after " << n << " tabs";
    }
    const int backward[] = {13, 12, 10, 2, 1};
    for (int id : backward) {
        Press(model, InputKind::BackTab);
        EXPECT_EQ(model.focus(), IndexOf(model, id));
    }
}

// As on Windows, the arrows move round the focused control's group (from one WS_GROUP to the
// next), past what can't take the focus; edits keep them. The licence dialog's group is its two
// buttons and the licence box.
TEST(DialogModel, ArrowsMoveWithinTheFocusedGroup) {
    DialogLayout licence;
    licence.cx = 200;
    licence.cy = 160;
    licence.controls = {
        {1, "BUTTON", BS_DEFPUSHBUTTON | kButton, U"Accept", 143, 140, 50, 14},
        {2, "BUTTON", BS_PUSHBUTTON | kButton | WS_DISABLED, U"Later", 80, 140, 50, 14},
        {3, "BUTTON", BS_PUSHBUTTON | kButton, U"Cancel", 7, 140, 50, 14},
        {4, "EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, U"", 7, 20,
         180, 100},
        {-1, "STATIC", SS_CENTER | WS_GROUP, U"Title", 7, 4, 180, 8},
    };
    struct Case {
        const char* what;
        DialogLayout layout;
        int from;
        std::vector<InputKind> keys;
        int to;
    } cases[] = {
        {"on past a disabled button", licence, 1, {InputKind::Right}, 3},
        {"down to the licence box", licence, 1, {InputKind::Down, InputKind::Down}, 4},
        {"back from the first round to the last", licence, 1, {InputKind::Left}, 4},
        {"up from Cancel", licence, 3, {InputKind::Up}, 1},
        {"the licence box keeps them", licence, 4, {InputKind::Up, InputKind::Left}, 4},
        {"between the sample's buttons", SampleLayout(), 1, {InputKind::Right}, 2},
        {"round the sample's buttons", SampleLayout(), 2, {InputKind::Down}, 1},
        {"a check box alone in its group", SampleLayout(), 10, {InputKind::Down}, 10},
        {"the one-line box keeps them", SampleLayout(), 12, {InputKind::Right}, 12},
    };
    for (const Case& c : cases) {
        DialogModel model(c.layout);
        FocusOn(model, c.from);
        for (InputKind key : c.keys)
            EXPECT_FALSE(model.Handle(Input{key})) << c.what;
        EXPECT_EQ(model.focus(), IndexOf(model, c.to)) << c.what;
    }
}

TEST(DialogModel, KeysSendTheCommandsTheProceduresRelyOn) {
    const std::optional<WPARAM> none;
    struct Case {
        const char* what;
        int focusId;
        InputKind key;
        uint32_t dialogStyle;
        std::optional<WPARAM> command;
    } cases[] = {
        {"Enter on the default button", 1, InputKind::Enter, WS_SYSMENU, WPARAM(1)},
        {"Enter on a focused push button", 2, InputKind::Enter, WS_SYSMENU, WPARAM(2)},
        {"Enter in the one-line box", 12, InputKind::Enter, WS_SYSMENU, WPARAM(1)},
        {"Enter in the read-only box", 13, InputKind::Enter, WS_SYSMENU, WPARAM(1)},
        {"Enter on a check box", 10, InputKind::Enter, WS_SYSMENU, WPARAM(1)},
        {"Escape in the read-only box", 13, InputKind::Escape, WS_SYSMENU, WPARAM(2)},
        {"Escape without a close box", 1, InputKind::Escape, 0, WPARAM(2)},
        {"close key with a close box", 12, InputKind::Close, WS_SYSMENU, WPARAM(2)},
        {"close key without a close box", 1, InputKind::Close, 0, none},
        {"Space on a push button", 2, InputKind::Space, WS_SYSMENU, WPARAM(2)},
        {"Space on a check box: id and code 0", 10, InputKind::Space, WS_SYSMENU, WPARAM(10)},
        {"Tab sends nothing", 1, InputKind::Tab, WS_SYSMENU, none},
        {"typing sends the edit's change note", 12, InputKind::Character, WS_SYSMENU,
         WPARAM(12) | (WPARAM(0x0300) << 16)},
    };
    for (const Case& c : cases) {
        DialogModel model(SampleLayout(c.dialogStyle));
        FocusOn(model, c.focusId);
        Input input{c.key};
        input.character = 'x';
        std::optional<Command> sent = model.Handle(input);
        ASSERT_EQ(sent.has_value(), c.command.has_value()) << c.what;
        if (sent) {
            EXPECT_EQ(sent->wParam, *c.command) << c.what;
        }
    }
}

TEST(DialogModel, AutoCheckBoxesTickAndClearThemselvesUnlessDisabled) {
    DialogModel model(SampleLayout());
    FocusOn(model, 10);
    Control& box = model.controls()[size_t(IndexOf(model, 10))];
    Press(model, InputKind::Space);
    EXPECT_TRUE(box.checked);
    Press(model, InputKind::Space);
    EXPECT_FALSE(box.checked);

    RECT w = model.windowRect();
    Input click{InputKind::Click, 0, int(w.top + 1 + box.rect.top),
                int(w.left + 1 + box.rect.left)};
    std::optional<Command> sent = model.Handle(click);
    EXPECT_TRUE(box.checked);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->wParam, WPARAM(10));

    const Control& greyed = model.controls()[size_t(IndexOf(model, 11))];
    Input onGreyed{InputKind::Click, 0, int(w.top + 1 + greyed.rect.top),
                   int(w.left + 1 + greyed.rect.left)};
    EXPECT_FALSE(model.Handle(onGreyed));
    EXPECT_FALSE(greyed.checked);
    EXPECT_EQ(model.focus(), IndexOf(model, 10));
}

TEST(DialogModel, ClosingByMouse) {
    DialogModel model(SampleLayout());
    RECT w = model.windowRect();
    std::vector<std::string> lines = Drawn(model);
    size_t box = lines[0].find("[X]");
    ASSERT_NE(box, std::string::npos);
    std::optional<Command> sent = model.Handle(Input{InputKind::Click, 0, int(w.top), int(box)});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->wParam, WPARAM(IDCANCEL));

    DialogModel plain(SampleLayout(0));
    EXPECT_EQ(Drawn(plain)[0].find("[X]"), std::string::npos);
    EXPECT_FALSE(plain.Handle(Input{InputKind::Click, 0, int(w.top), int(box)}));
}

TEST(DialogModel, OneLineBoxEditsAndScrollsSideways) {
    DialogModel model(SampleLayout());
    Control& edit = model.controls()[size_t(IndexOf(model, 12))];
    int columns = TextColumns(edit);
    ASSERT_EQ(columns, 10);

    // Tabbing in selects the whole text, so typing replaces it.
    FocusOn(model, 12);
    TypeText(model, U"D:\\a b");
    EXPECT_EQ(edit.text, U"D:\\a b");
    Press(model, InputKind::Backspace);
    Press(model, InputKind::Home);
    TypeText(model, U">");
    Press(model, InputKind::End);
    Press(model, InputKind::Left);
    Press(model, InputKind::Delete);
    EXPECT_EQ(edit.text, U">D:\\a");

    // No text limit: 300 characters are all kept, and the view follows the caret.
    std::u32string typed;
    for (int i = 0; i < 300; ++i)
        typed += char32_t('a' + i % 26);
    Press(model, InputKind::End);
    TypeText(model, typed);
    EXPECT_EQ(edit.text, U">D:\\a" + typed);
    RECT w = model.windowRect();
    int row = int(w.top + 1 + edit.rect.top);
    int left = int(w.left + 1 + edit.rect.left);
    std::string shown = Drawn(model)[size_t(row)].substr(size_t(left) + 1, size_t(columns));
    EXPECT_EQ(shown, CharsToUtf8(edit.text.substr(edit.text.size() - size_t(columns) + 1)) + " ");
    std::optional<std::pair<int, int>> caret = model.CaretCell();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->first, row);
    EXPECT_EQ(caret->second, left + columns);

    Press(model, InputKind::Home);
    shown = Drawn(model)[size_t(row)].substr(size_t(left) + 1, size_t(columns));
    EXPECT_EQ(shown, CharsToUtf8(edit.text.substr(0, size_t(columns))));
}

// The caret, BackSpace, Delete and the arrows move over characters, not the bytes of any encoding.
TEST(DialogModel, EditingActsOnWholeCharacters) {
    DialogModel model(SampleLayout());
    Control& edit = model.controls()[size_t(IndexOf(model, 12))];
    FocusOn(model, 12);
    TypeText(model, U"C:\\Prüfungü");
    Press(model, InputKind::Backspace);
    EXPECT_EQ(edit.text, U"C:\\Prüfung");
    Press(model, InputKind::Left, 5);
    Press(model, InputKind::Backspace);
    EXPECT_EQ(edit.text, U"C:\\Püfung");
    TypeText(model, U"Я");
    Press(model, InputKind::Delete);
    EXPECT_EQ(edit.text, U"C:\\PЯfung");
    EXPECT_EQ(edit.caret, 5u);
    RECT w = model.windowRect();
    std::vector<std::string> lines = Drawn(model);
    std::string row = lines[size_t(w.top + 1 + edit.rect.top)];
    // The box is ten characters wide and scrolled as far as the caret went.
    std::string shown = CharsToUtf8(edit.text.substr(edit.scroll));
    EXPECT_NE(row.find("[" + shown), std::string::npos) << row;
    std::optional<std::pair<int, int>> caret = model.CaretCell();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->second, int(w.left + 1 + edit.rect.left) + 1 + 5 - int(edit.scroll));
}

std::u32string LicenceLikeText() {
    std::string text = "SAMPLE LICENCE\r\n\r\n1.\tGRANT\r\n";
    for (int i = 0; i < 30; ++i)
        text += "\tThis is paragraph line " + std::to_string(i) +
                " of a text whose lines are longer than the box is wide, so they wrap.\r\n";
    text += "Averyveryverylongwordthatcannotbreakanywhereatallinsidethisnarrowbox\r\n";
    return Utf8ToChars(text);
}

TEST(DialogModel, ReadOnlyBoxWrapsAtItsWidthAndScrolls) {
    DialogModel model(SampleLayout());
    Control& box = model.controls()[size_t(IndexOf(model, 13))];
    model.SetText(box, LicenceLikeText());
    int columns = TextColumns(box);
    int rows = TextRows(box);
    std::vector<std::string> lines;
    for (const std::u32string& line : WrappedLines(box))
        lines.push_back(CharsToUtf8(line));

    std::string words;
    for (const std::string& line : lines) {
        EXPECT_LE(int(line.size()), columns) << line;
        words += line + " ";
    }
    // Wrapping loses nothing but the blank it breaks at; tabs become blanks to the next stop.
    EXPECT_EQ(lines[2], "1.      GRANT");
    EXPECT_NE(words.find("This is paragraph line 29 of a text"), std::string::npos);
    EXPECT_EQ(lines.back(), "");

    FocusOn(model, 13);
    TypeText(model, U"changed");
    Press(model, InputKind::Backspace);
    EXPECT_EQ(box.text, LicenceLikeText());

    struct Step {
        InputKind key;
        long top;
    } steps[] = {
        {InputKind::Up, 0},
        {InputKind::Down, 1},
        {InputKind::PageDown, 1 + rows},
        {InputKind::PageUp, 1},
        {InputKind::End, long(lines.size()) - rows},
        {InputKind::Down, long(lines.size()) - rows},
        {InputKind::Home, 0},
        {InputKind::WheelDown, 3},
        {InputKind::WheelUp, 0},
    };
    for (const Step& step : steps) {
        model.Handle(Input{step.key});
        EXPECT_EQ(long(box.scroll), step.top) << int(step.key);
    }

    // The box shows the lines from the top one on.
    model.Handle(Input{InputKind::PageDown});
    RECT w = model.windowRect();
    std::string firstShown = Drawn(model)[size_t(w.top + 1 + box.rect.top + 1)];
    EXPECT_NE(firstShown.find(lines[box.scroll]), std::string::npos);
}

TEST(DialogModel, DrawnGridShowsCaptionControlsAndMarks) {
    DialogModel model(SampleLayout());
    model.controls()[size_t(IndexOf(model, 10))].checked = true;
    std::vector<std::string> lines = Drawn(model);
    const char* expected[] = {" Sample dialog ", "F4 [X]",    "[>OK<]",  "[ Cancel ]",
                              "[x]  Tick me",    "[-]",       " Frame ", "[C:\\Start",
                              "Centred",         " line two", "-*-"};
    for (const char* text : expected)
        EXPECT_TRUE(ScreenHas(lines, text)) << text;
    // The centred text is centred over its own width; the default mark follows the focus.
    const Control& label = model.controls()[2];
    RECT w = model.windowRect();
    std::string row = lines[size_t(w.top + 1 + label.rect.top)];
    int width = int(label.rect.right - label.rect.left);
    EXPECT_EQ(int(row.find("Centred")), int(w.left + 1 + label.rect.left) + (width - 7) / 2);
    FocusOn(model, 2);
    lines = Drawn(model);
    EXPECT_TRUE(ScreenHas(lines, "[ OK ]"));
    EXPECT_TRUE(ScreenHas(lines, "[>Cancel<]"));
}

// On a desktop too low for it, a dialog keeps its buttons' row at its foot, in view and working,
// and scrolls the rest: to the focus, by page and to either end, marked in the frame.
TEST(DialogModel, ADialogTooTallKeepsItsButtonsAndScrollsTheRest) {
    DialogModel model(SampleLayout());
    model.Fit(40, 12);
    RECT w = model.windowRect();
    ASSERT_EQ(w.bottom - w.top, 12);
    auto row = [&](const std::vector<std::string>& lines, const std::string& text) {
        for (size_t n = 0; n < lines.size(); ++n)
            if (lines[n].find(text) != std::string::npos)
                return int(n);
        return -1;
    };
    std::vector<std::string> top = Drawn(model);
    int buttons = row(top, "[>OK<]");
    EXPECT_EQ(buttons, int(w.bottom) - 2);
    EXPECT_EQ(row(top, "[ Cancel ]"), buttons);
    EXPECT_GE(row(top, "Centred"), 0);
    EXPECT_EQ(top[size_t(buttons - 1)].back(), 'v');

    // The licence-like box below the frame comes into view with the focus, its frame doubled.
    FocusOn(model, 13);
    std::vector<std::string> atBox = Drawn(model);
    int box = row(atBox, "+=====");
    EXPECT_GT(box, 0);
    EXPECT_LT(box, buttons);
    EXPECT_EQ(row(atBox, "[>OK<]"), buttons);
    EXPECT_EQ(atBox[1].back(), '^');

    FocusOn(model, 1);
    Press(model, InputKind::Home);
    EXPECT_EQ(Drawn(model), top);
    Press(model, InputKind::PageDown);
    EXPECT_EQ(row(Drawn(model), "Centred"), -1);
    Press(model, InputKind::End);
    Press(model, InputKind::PageUp, 5);
    EXPECT_EQ(Drawn(model), top);

    // The hidden lines take no clicks; the buttons do, where they are drawn.
    size_t cancel = top[size_t(buttons)].find("[ Cancel ]");
    std::optional<Command> sent =
        model.Handle(Input{InputKind::Click, 0, buttons, int(cancel) + 2});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->wParam, WPARAM(2));
}

// A dialog partly or wholly off the grid shows the cells of it that are on the grid, and nothing
// of it wraps round to another row or spills past its own window.
TEST(DialogModel, DrawingOutsideTheGridIsClipped) {
    DialogModel model(SampleLayout());
    RECT w = model.windowRect();
    std::vector<std::string> alone = Drawn(model);
    auto cell = [](const std::vector<std::string>& lines, int row, int col) {
        if (row < 0 || row >= int(lines.size()) || col < 0 || col >= int(lines[size_t(row)].size()))
            return ' ';
        return lines[size_t(row)][size_t(col)];
    };
    for (int x : {-1000, -30, -1, 5, 70, 1000}) {
        for (int y : {-1000, -3, 0, 8, 1000}) {
            model.Move(x, y, w.right, w.bottom);
            CharGrid grid(24, 80);
            model.Draw(grid);
            std::vector<std::string> lines = grid.Lines();
            for (int row = 0; row < 24; ++row)
                for (int col = 0; col < 80; ++col)
                    ASSERT_EQ(cell(lines, row, col), cell(alone, row - y, col - x))
                        << "at (" << x << ", " << y << "), cell " << row << ", " << col;
        }
    }
}

} // namespace
