#include "posix/dialogs/terminal_screen.h"

// The wide-character interface for output; keys are read as bytes and decoded by terminal_keys.h.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <locale.h>
#include <stdlib.h>
#include <wchar.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "posix/dialogs/terminal_keys.h"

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

// The process's terminal when standard input or output is not it (a pipe, a file, /dev/null):
// the dialogs are drawn there, as dialog(1) draws them.
FILE* controllingTerminal = nullptr;

bool StandardStreamsAreTerminal() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

FILE* Output() {
    return StandardStreamsAreTerminal() ? stdout : controllingTerminal;
}

} // namespace

bool Available() {
    if (StandardStreamsAreTerminal())
        return true;
    if (controllingTerminal == nullptr)
        controllingTerminal = fopen("/dev/tty", "r+e");
    return controllingTerminal != nullptr;
}

bool Open() {
    if (active)
        return true;
    if (screen == nullptr) {
        setlocale(LC_CTYPE, "");
        set_escdelay(25);
        if (!Available())
            return false;
        screen = newterm(nullptr, Output(), StandardStreamsAreTerminal() ? stdin : Output());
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
        if (ioctl(fileno(Output()), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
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
        if (terminal_keys::Decode(key, input))
            return Event::Input;
    }
}

} // namespace terminal_screen
