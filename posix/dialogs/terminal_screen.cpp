#include "posix/dialogs/terminal_screen.h"

// The wide-character interface: text is characters of the locale's encoding, not bytes.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <locale.h>
#include <wchar.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace terminal_screen {

namespace {

SCREEN* screen = nullptr;
bool active = false;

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
    case Line::None:
        break;
    }
    return nullptr;
}

attr_t Attributes(uint8_t style) {
    attr_t attributes = A_NORMAL;
    if (style & cell_style::kReverse)
        attributes |= A_REVERSE;
    if (style & cell_style::kGreyed)
        attributes |= A_DIM;
    if (style & cell_style::kBold)
        attributes |= A_BOLD;
    return attributes;
}

// The keys a dialog takes besides the printable characters, as get_wch gives them.
struct KeyRow {
    bool functionKey; // get_wch said KEY_CODE_YES; else the code is a character
    wint_t code;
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
};

// A function key of get_wch, or a character when isCharacter.
bool FromKey(wint_t key, bool isCharacter, Input& input) {
    // Every character above the blank types itself but DEL, which the table makes Backspace.
    if (isCharacter && key > ' ' && key != 127 && key != WEOF) {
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
        cbreak();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
        mouseinterval(0);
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
            if (const cchar_t* line = LineChar(cell.line)) {
                shown = *line;
                shown.attr |= Attributes(cell.style);
            } else {
                // A character the locale can't show, or one that takes two cells, shows as '?'.
                wchar_t text[2] = {wchar_t(cell.character), 0};
                if (wcwidth(text[0]) != 1)
                    text[0] = L'?';
                setcchar(&shown, text, Attributes(cell.style), 0, nullptr);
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
        wint_t key = 0;
        int got = get_wch(&key);
        if (got == ERR)
            return Event::Lost;
        bool isCharacter = got == OK;
        if (!isCharacter && key == KEY_RESIZE)
            return Event::Resized;
        if (!isCharacter && key == KEY_MOUSE) {
            if (FromMouse(input))
                return Event::Input;
            continue;
        }
        // Escape alone is Escape; Escape and a key at once is Alt and that key.
        if (isCharacter && key == 27) {
            nodelay(stdscr, TRUE);
            wint_t next = 0;
            int nextGot = get_wch(&next);
            nodelay(stdscr, FALSE);
            if (nextGot == ERR) {
                input.kind = InputKind::Escape;
                return Event::Input;
            }
            if (nextGot == KEY_CODE_YES && next == KEY_F(4)) {
                input.kind = InputKind::Close;
                return Event::Input;
            }
            continue;
        }
        if (FromKey(key, isCharacter, input))
            return Event::Input;
    }
}

} // namespace terminal_screen
