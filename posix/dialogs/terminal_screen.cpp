#include "posix/dialogs/terminal_screen.h"

// The wide-character interface for output; keys are read as bytes and decoded here, so that a byte
// the locale's encoding can't decode is dropped instead of holding back the keys after it.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace terminal_screen {

namespace {

SCREEN* screen = nullptr;
bool active = false;
bool colours = false;

const cchar_t* LineChar(Line line) {
    switch (line) {
    case Line::Horizontal:
        return WACS_HLINE;
    case Line::Vertical:
        return WACS_VLINE;
    case Line::TopLeft:
        return WACS_ULCORNER;
    case Line::TopRight:
        return WACS_URCORNER;
    case Line::BottomLeft:
        return WACS_LLCORNER;
    case Line::BottomRight:
        return WACS_LRCORNER;
    case Line::ScrollTrack:
        return WACS_CKBOARD;
    case Line::DoubleHorizontal:
        return WACS_D_HLINE;
    case Line::DoubleVertical:
        return WACS_D_VLINE;
    case Line::DoubleTopLeft:
        return WACS_D_ULCORNER;
    case Line::DoubleTopRight:
        return WACS_D_URCORNER;
    case Line::DoubleBottomLeft:
        return WACS_D_LLCORNER;
    case Line::DoubleBottomRight:
        return WACS_D_LRCORNER;
    case Line::None:
        break;
    }
    return nullptr;
}

// The one palette: grey dialogs with a blue caption, white fields and blue selection, as the
// Windows build's dialogs look, on the terminal's own background.
enum Pair : short { kDialogPair = 1, kCaptionPair, kSelectedPair, kGreyedPair, kFieldPair };

void SetUpColours() {
    const char* noColour = getenv("NO_COLOR");
    colours = has_colors() && (noColour == nullptr || noColour[0] == '\0') && start_color() == OK;
    if (!colours)
        return;
    use_default_colors();
    bool many = COLORS >= 256;
    short grey = many ? 252 : COLOR_WHITE;
    init_pair(kDialogPair, COLOR_BLACK, grey);
    init_pair(kCaptionPair, COLOR_WHITE, COLOR_BLUE);
    init_pair(kSelectedPair, COLOR_WHITE, COLOR_BLUE);
    init_pair(kGreyedPair, many ? 244 : (COLORS >= 16 ? 8 : COLOR_BLUE), grey);
    init_pair(kFieldPair, COLOR_BLACK, many ? 231 : COLOR_CYAN);
}

short PairOf(uint8_t style) {
    if (style & cell_style::kReverse)
        return kSelectedPair;
    if (style & cell_style::kCaption)
        return kCaptionPair;
    if (style & cell_style::kField)
        return kFieldPair;
    if (style & cell_style::kGreyed)
        return kGreyedPair;
    if (style & cell_style::kWindow)
        return kDialogPair;
    return 0;
}

attr_t Attributes(uint8_t style) {
    attr_t attributes = A_NORMAL;
    if (style & cell_style::kBold)
        attributes |= A_BOLD;
    if (colours)
        return attributes;
    if (style & cell_style::kReverse)
        attributes |= A_REVERSE;
    if (style & cell_style::kGreyed)
        attributes |= A_DIM;
    return attributes;
}

// The keys a dialog takes besides the printable characters: function keys as getch gives them,
// and control characters.
struct KeyRow {
    bool functionKey; // a code of keypad mode; else a character
    int code;
    InputKind kind;
};
const KeyRow kKeys[] = {
    {false, '\t', InputKind::Tab},
    {true, KEY_BTAB, InputKind::BackTab},
    {false, '\n', InputKind::Enter},
    {false, '\r', InputKind::Enter},
    {true, KEY_ENTER, InputKind::Enter},
    {false, ' ', InputKind::Space},
    {true, KEY_BACKSPACE, InputKind::Backspace},
    {false, 127, InputKind::Backspace},
    {false, 8, InputKind::Backspace},
    {true, KEY_DC, InputKind::Delete},
    {true, KEY_LEFT, InputKind::Left},
    {true, KEY_RIGHT, InputKind::Right},
    {true, KEY_UP, InputKind::Up},
    {true, KEY_DOWN, InputKind::Down},
    {true, KEY_HOME, InputKind::Home},
    {true, KEY_END, InputKind::End},
    {true, KEY_PPAGE, InputKind::PageUp},
    {true, KEY_NPAGE, InputKind::PageDown},
    {true, KEY_F(4), InputKind::Close},
    // Alt-F4 where the terminal's description names it: xterm's F49 to F60 are Alt-F1 to F12.
    {true, KEY_F(52), InputKind::Close},
};

bool FromKey(int key, bool isCharacter, Input& input) {
    // Every character above the blank types itself but DEL, which the table makes Backspace.
    if (isCharacter && key > ' ' && key != 127) {
        input.kind = InputKind::Character;
        input.character = char32_t(key);
        return true;
    }
    for (const KeyRow& row : kKeys) {
        if (row.functionKey != isCharacter && row.code == key) {
            input.kind = row.kind;
            return true;
        }
    }
    return false;
}

// The bytes of a character still incomplete in the locale's encoding.
std::string pendingBytes;

// A typed byte: the character it completes, if any. Bytes the encoding can't decode are dropped
// (all but the last, which may begin the next character), so they never hold back later keys.
std::optional<char32_t> DecodeByte(int byte) {
    pendingBytes += char(byte);
    for (;;) {
        mbstate_t state{};
        wchar_t wide = 0;
        size_t used = mbrtowc(&wide, pendingBytes.data(), pendingBytes.size(), &state);
        if (used == size_t(-2))
            return std::nullopt;
        if (used != size_t(-1)) {
            pendingBytes.clear();
            return char32_t(wide);
        }
        if (pendingBytes.size() == 1) {
            pendingBytes.clear();
            return std::nullopt;
        }
        pendingBytes.erase(0, pendingBytes.size() - 1);
    }
}

// The next key if one is already waiting.
int KeyNow() {
    nodelay(stdscr, TRUE);
    int key = getch();
    nodelay(stdscr, FALSE);
    return key;
}

// What follows ESC [ or ESC O up to the sequence's final byte, as far as it has come.
std::string SequenceRest() {
    std::string rest;
    for (;;) {
        int key = KeyNow();
        if (key == ERR || key >= KEY_MIN)
            return rest;
        rest += char(key);
        // The Linux console's F1 to F5 are ESC [ [ and a letter.
        bool linuxFunctionKey = rest == "[";
        if (key >= 0x40 && key <= 0x7e && !linuxFunctionKey)
            return rest;
    }
}

// A sequence the terminal's description did not name, by its introducer and the rest: F4 with no
// modifier or one with Alt (ESC [ 1 ; 3 S, ESC [ 1 4 ; 3 ~, ESC O 3 S, ESC [ [ D) works the close
// box, and the arrows move; anything else is dropped.
std::optional<InputKind> FromSequence(int introducer, const std::string& rest) {
    if (rest.empty())
        return std::nullopt;
    if (introducer == '[' && rest == "[D")
        return InputKind::Close;
    char final = rest.back();
    int first = 1, modifier = 1;
    if (sscanf(rest.c_str(), "%d;%d", &first, &modifier) == 1 && introducer == 'O')
        modifier = first;
    bool withAlt = modifier == 1 || ((modifier - 1) & 2) != 0;
    bool f4 = (final == 'S' && first == 1) || (final == 'S' && introducer == 'O') ||
              (final == '~' && introducer == '[' && first == 14);
    if (f4)
        return withAlt ? std::optional<InputKind>(InputKind::Close) : std::nullopt;
    switch (final) {
    case 'A':
        return InputKind::Up;
    case 'B':
        return InputKind::Down;
    case 'C':
        return InputKind::Right;
    case 'D':
        return InputKind::Left;
    default:
        return std::nullopt;
    }
}

// After ESC: Escape alone, Alt-F4 as the terminals send it, or Alt and another key (dropped).
std::optional<InputKind> AfterEscape() {
    int next = KeyNow();
    if (next == ERR)
        return InputKind::Escape;
    // ESC as Alt's prefix, before F4 or before a sequence of F4 that ncurses did not know.
    if (next == KEY_F(4) || next == KEY_F(52))
        return InputKind::Close;
    if (next == 27) {
        next = KeyNow();
        if (next == KEY_F(4))
            return InputKind::Close;
        if (next != '[' && next != 'O')
            return std::nullopt;
        std::optional<InputKind> key = FromSequence(next, SequenceRest());
        return key == InputKind::Close ? key : std::nullopt;
    }
    if (next == '[' || next == 'O')
        return FromSequence(next, SequenceRest());
    return std::nullopt;
}

bool FromMouse(Input& input) {
    MEVENT event;
    if (getmouse(&event) != OK)
        return false;
    input.row = event.y;
    input.col = event.x;
    if (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))
        input.kind = InputKind::Click;
    else if (event.bstate & BUTTON4_PRESSED)
        input.kind = InputKind::WheelUp;
    else if (event.bstate & BUTTON5_PRESSED)
        input.kind = InputKind::WheelDown;
    else
        return false;
    return true;
}

// Dialogs need a cursor that goes to any cell; a dumb or hard-copy terminal has none.
bool CanAddressCells() {
    const char* move = tigetstr("cup");
    return move != nullptr && move != reinterpret_cast<char*>(-1) && tigetflag("hc") <= 0;
}

} // namespace

bool Available() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool Open() {
    if (active)
        return true;
    if (screen == nullptr) {
        setlocale(LC_CTYPE, "");
        set_escdelay(25);
        screen = newterm(nullptr, stdout, stdin);
        if (screen == nullptr)
            return false;
        set_term(screen);
        if (!CanAddressCells()) {
            endwin();
            delscreen(screen);
            screen = nullptr;
            return false;
        }
        cbreak();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        meta(stdscr, TRUE);
        mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
        mouseinterval(0);
        SetUpColours();
    } else {
        reset_prog_mode();
        // The window may have been resized while the shell had the terminal.
        winsize size;
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
            (size.ws_row != LINES || size.ws_col != COLS))
            resizeterm(size.ws_row, size.ws_col);
        refresh();
    }
    active = true;
    return true;
}

void Close() {
    if (!active)
        return;
    endwin();
    active = false;
}

int Rows() {
    return active ? LINES : 0;
}
int Cols() {
    return active ? COLS : 0;
}

void Show(const CharGrid& grid, std::optional<std::pair<int, int>> caret) {
    erase();
    for (int row = 0; row < grid.rows() && row < LINES; ++row) {
        for (int col = 0; col < grid.cols() && col < COLS; ++col) {
            const Cell& cell = grid.at(row, col);
            cchar_t shown;
            short pair = colours ? PairOf(cell.style) : 0;
            if (const cchar_t* line = LineChar(cell.line)) {
                shown = *line;
                shown.attr |= Attributes(cell.style) | COLOR_PAIR(pair);
            } else {
                // A character the locale can't show, or one that takes two cells, shows as '?'.
                wchar_t text[2] = {wchar_t(cell.character), 0};
                if (wcwidth(text[0]) != 1)
                    text[0] = L'?';
                setcchar(&shown, text, Attributes(cell.style), pair, nullptr);
            }
            mvadd_wch(row, col, &shown);
        }
    }
    if (caret) {
        curs_set(1);
        move(caret->first, caret->second);
    } else {
        curs_set(0);
    }
    refresh();
}

Event Next(Input& input) {
    for (;;) {
        int key = getch();
        if (key == ERR)
            return Event::Lost;
        if (key == KEY_RESIZE)
            return Event::Resized;
        if (key == KEY_MOUSE) {
            if (FromMouse(input))
                return Event::Input;
            continue;
        }
        if (key >= KEY_MIN) {
            if (FromKey(key, false, input))
                return Event::Input;
            continue;
        }
        if (key == 27) {
            pendingBytes.clear();
            if (std::optional<InputKind> kind = AfterEscape()) {
                input.kind = *kind;
                return Event::Input;
            }
            continue;
        }
        std::optional<char32_t> character = DecodeByte(key);
        if (character && FromKey(int(*character), true, input))
            return Event::Input;
    }
}

} // namespace terminal_screen
