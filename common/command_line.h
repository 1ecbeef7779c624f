// The switches both programs take, parsed from the Windows command line after the program's
// name (on POSIX the arguments joined by blanks). Switches begin with a slash, are matched
// without regard to case and are separated by blanks; a switch in double quotes may hold blanks.
// /D= (and the uninstaller's temporary copy's /from=) take the rest of the line as it is, blanks
// included, so they come last, as other installers' /D does.
#pragma once

#include <string>

enum class Program { Setup, Uninstall };

struct CommandLine {
    bool silent = false;      // /S
    bool usage = false;       // /? or --help
    bool noStartMenu = false; // /NOSTARTMENU (setup)
    bool noDesktop = false;   // /NODESKTOP (setup)
    std::string installDir;   // /D=DIR (setup)
    std::string logFile;      // /LOG=FILE
    std::string fromDir;      // /from=DIR (uninstaller's temporary copy)
    std::string wrong;        // the first argument that is no switch of the program, or empty
};

// Parses arguments for program. False, with the offending argument in wrong, when an argument
// is unknown, or a switch that takes a value has an empty one.
bool ParseCommandLine(const char* arguments, Program program, CommandLine* parsed);

// The arguments of a full command line: what follows the program's name, quoted or not.
const char* ArgumentsOf(const char* commandLine);

// The text /? shows for program.
const char* UsageText(Program program);
