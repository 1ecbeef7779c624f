#include "posix/dialogs/terminal_keys.h"

#include <curses.h>
#include <stdio.h>
#include <wchar.h>

#include <optional>
#include <string>

namespace terminal_keys {

namespace {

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

} // namespace

bool Decode(int key, Input& input) {
    if (key >= KEY_MIN)
        return FromKey(key, false, input);
    if (key == 27) {
        pendingBytes.clear();
        std::optional<InputKind> kind = AfterEscape();
        if (kind)
            input.kind = *kind;
        return bool(kind);
    }
    std::optional<char32_t> character = DecodeByte(key);
    return character && FromKey(int(*character), true, input);
}

} // namespace terminal_keys
