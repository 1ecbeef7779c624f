#include "common/command_line.h"

#include <string.h>
#include <strings.h>

namespace {

enum class Kind { Flag, Value, RestOfLine };

struct Switch {
    const char* name; // with the '=' of a switch that takes a value
    Kind kind;
    bool setup;
    bool uninstall;
    bool CommandLine::*flag;
    std::string CommandLine::*value;
};

const Switch kSwitches[] = {
    {"/S", Kind::Flag, true, true, &CommandLine::silent, nullptr},
    {"/?", Kind::Flag, true, true, &CommandLine::usage, nullptr},
    {"--help", Kind::Flag, true, true, &CommandLine::usage, nullptr},
    {"/NOSTARTMENU", Kind::Flag, true, false, &CommandLine::noStartMenu, nullptr},
    {"/NODESKTOP", Kind::Flag, true, false, &CommandLine::noDesktop, nullptr},
    {"/LOG=", Kind::Value, true, true, nullptr, &CommandLine::logFile},
    {"/D=", Kind::RestOfLine, true, false, nullptr, &CommandLine::installDir},
    {"/from=", Kind::RestOfLine, false, true, nullptr, &CommandLine::fromDir},
};

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* SkipBlanks(const char* at) {
    while (Blank(*at))
        ++at;
    return at;
}

// One argument from at: blanks end it except inside double quotes, which are dropped.
std::string TakeArgument(const char** at, bool* quoted) {
    std::string argument;
    bool inQuotes = false;
    *quoted = false;
    const char* p = *at;
    for (; *p != '\0' && (inQuotes || !Blank(*p)); ++p) {
        if (*p == '"') {
            inQuotes = !inQuotes;
            *quoted = true;
        } else {
            argument += *p;
        }
    }
    *at = p;
    return argument;
}

std::string TrimmedEnd(const char* text) {
    size_t length = strlen(text);
    while (length > 0 && Blank(text[length - 1]))
        --length;
    return std::string(text, length);
}

const Switch* Find(const std::string& argument, Program program) {
    for (const Switch& s : kSwitches) {
        if (!(program == Program::Setup ? s.setup : s.uninstall))
            continue;
        size_t length = strlen(s.name);
        bool takesValue = s.kind != Kind::Flag;
        if (takesValue ? strncasecmp(argument.c_str(), s.name, length) == 0
                       : strcasecmp(argument.c_str(), s.name) == 0)
            return &s;
    }
    return nullptr;
}

} // namespace

bool ParseCommandLine(const char* arguments, Program program, CommandLine* parsed) {
    *parsed = CommandLine();
    const char* at = SkipBlanks(arguments != nullptr ? arguments : "");
    while (*at != '\0') {
        const char* start = at;
        bool quoted;
        std::string argument = TakeArgument(&at, &quoted);
        const Switch* found = Find(argument, program);
        if (found == nullptr) {
            parsed->wrong = argument;
            return false;
        }
        if (found->kind == Kind::Flag) {
            parsed->*found->flag = true;
        } else {
            std::string value = argument.substr(strlen(found->name));
            // Unquoted, the rest of the line is the value, blanks and all.
            if (found->kind == Kind::RestOfLine && !quoted) {
                value = TrimmedEnd(start + strlen(found->name));
                at = start + strlen(start);
            }
            if (value.empty()) {
                parsed->wrong = argument;
                return false;
            }
            parsed->*found->value = value;
        }
        at = SkipBlanks(at);
    }
    return true;
}

const char* ArgumentsOf(const char* commandLine) {
    const char* at = SkipBlanks(commandLine != nullptr ? commandLine : "");
    bool quoted;
    TakeArgument(&at, &quoted);
    return SkipBlanks(at);
}

const char* UsageText(Program program) {
    if (program == Program::Uninstall)
        return "Usage: uninstall [/S] [/LOG=FILE]\n"
               "\n"
               "  /S          remove without asking and without any dialog; what is kept is\n"
               "              named on stderr (and in the log)\n"
               "  /LOG=FILE   write each step and the full text of every message to FILE,\n"
               "              a file that must not exist yet\n"
               "  /?          show this text (also --help)\n"
               "\n"
               "Exit codes: 0 removed, 1 failed after removing some of it, 2 cancelled,\n"
               "3 could not start (nothing removed), 4 bad command line.";
    return "Usage: Trawlix-Setup [/S] [/NOSTARTMENU] [/NODESKTOP] [/LOG=FILE] [/D=DIR]\n"
           "\n"
           "  /S            install without any dialog: the licence counts as accepted and\n"
           "                an existing directory is replaced\n"
           "  /NOSTARTMENU  make no Start Menu shortcut\n"
           "  /NODESKTOP    make no Desktop shortcut\n"
           "  /LOG=FILE     write each step and the full text of every message to FILE,\n"
           "                a file that must not exist yet\n"
           "  /D=DIR        install into DIR; the last switch, without quotes, blanks allowed\n"
           "  /?            show this text (also --help)\n"
           "\n"
           "Exit codes: 0 installed, 1 failed after something was written, 2 cancelled,\n"
           "3 could not start (nothing written), 4 bad command line.";
}
