// Process start-up: the C runtime's main hands over to WinMain, as the Windows runtime does.
#include <stdio.h>

#include <string>

#include "posix/api/module.h"
#include "posix/dialogs/terminal_screen.h"
#include "posix/machine/prefix.h"
#include "posix/start/terminal_window.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"

namespace {

// The user's folders are named through the machine's code page, as a program of 8-bit text names
// them: a name it can't hold would give them names of question marks, which no folder can have.
// Told in that code page, as every message is, so the character is named by its number.
std::string UserNameProblem() {
    std::string user = UserName();
    for (char32_t c : Utf8ToChars(user)) {
        std::u32string one(1, c);
        if (AnsiToChars(CharsToAnsi(one)) == one)
            continue;
        char number[16];
        snprintf(number, sizeof number, "U+%04X", unsigned(c));
        return "The user name \"" + Utf8ToAnsi(user) + "\" holds " + number +
               ", a character this machine's code page " + std::to_string(AnsiCodePage()) +
               " can't hold, so its folders under C:\\users can't be named. Set USER to a name "
               "of that code page, or use a prefix made for the name's language.";
    }
    return std::string();
}

} // namespace

namespace {

// The arguments as the Windows command line after the program's name: joined by blanks, each
// that holds a blank in quotes.
std::string CommandLineOf(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool blank = argument.find_first_of(" \t") != std::string::npos;
        line += (i > 1 ? " " : "") + (blank ? "\"" + argument + "\"" : argument);
    }
    return line;
}

} // namespace

int main(int argc, char** argv) {
    int windowCode;
    if (WantsTerminalWindow(argc, argv) && RunInTerminalWindow(argc, argv, &windowCode))
        return windowCode;
    PrepareProcessHeap();
    // A machine that can't be set up is told as what it is, before the program runs and with
    // nothing made on it, instead of ending later in a message about something else.
    std::string problem = MachineProblem();
    if (problem.empty())
        problem = UserNameProblem();
    if (!problem.empty()) {
        int code = MachineUnusable(problem.c_str());
        // A box shown on the terminal is gone when the run ends; the cause stays on stderr.
        if (terminal_screen::Available())
            fprintf(stderr, "%s\n", problem.c_str());
        return code;
    }
    std::string commandLine = CommandLineOf(argc, argv);
    return WinMain(GetModuleHandleA(nullptr), nullptr, &commandLine[0], 1);
}
