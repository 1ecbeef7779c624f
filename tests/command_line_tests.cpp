// The switches as both programs read them from the Windows command line.
#include <gtest/gtest.h>

#include "common/command_line.h"

namespace {

struct Case {
    const char* line;
    Program program;
    bool parsed;
    CommandLine expected;
};

CommandLine With(void (*set)(CommandLine&)) {
    CommandLine line;
    set(line);
    return line;
}

TEST(CommandLine, ReadsEachSwitchOfEachProgram) {
    const Case cases[] = {
        {"", Program::Setup, true, {}},
        {"   \t ", Program::Setup, true, {}},
        {"/S", Program::Setup, true, With([](CommandLine& l) { l.silent = true; })},
        {"/s", Program::Uninstall, true, With([](CommandLine& l) { l.silent = true; })},
        {"/?", Program::Setup, true, With([](CommandLine& l) { l.usage = true; })},
        {"--help", Program::Uninstall, true, With([](CommandLine& l) { l.usage = true; })},
        {"/NoStartMenu /NODESKTOP", Program::Setup, true, With([](CommandLine& l) {
             l.noStartMenu = true;
             l.noDesktop = true;
         })},
        // /D= takes the rest of the line, blanks inside kept and those at its end dropped.
        {"/S /D=C:\\Silent Dir  ", Program::Setup, true, With([](CommandLine& l) {
             l.silent = true;
             l.installDir = "C:\\Silent Dir";
         })},
        {"/D=C:\\a /S", Program::Setup, true,
         With([](CommandLine& l) { l.installDir = "C:\\a /S"; })},
        // Quoted, as a shell or Wine may hand it over, it ends with its quote.
        {"\"/D=C:\\Silent Dir\" /S", Program::Setup, true, With([](CommandLine& l) {
             l.silent = true;
             l.installDir = "C:\\Silent Dir";
         })},
        {"/LOG=C:\\setup.log /S", Program::Setup, true, With([](CommandLine& l) {
             l.logFile = "C:\\setup.log";
             l.silent = true;
         })},
        {"\"/LOG=C:\\my logs\\x.log\"", Program::Uninstall, true,
         With([](CommandLine& l) { l.logFile = "C:\\my logs\\x.log"; })},
        {"/LOG=\"C:\\my logs\\x.log\"", Program::Setup, true,
         With([](CommandLine& l) { l.logFile = "C:\\my logs\\x.log"; })},
        {"/S /from=C:\\Program Files\\Trawlix", Program::Uninstall, true, With([](CommandLine& l) {
             l.silent = true;
             l.fromDir = "C:\\Program Files\\Trawlix";
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine got;
        EXPECT_EQ(ParseCommandLine(c.line, c.program, &got), c.parsed);
        EXPECT_EQ(got.silent, c.expected.silent);
        EXPECT_EQ(got.usage, c.expected.usage);
        EXPECT_EQ(got.noStartMenu, c.expected.noStartMenu);
        EXPECT_EQ(got.noDesktop, c.expected.noDesktop);
        EXPECT_EQ(got.installDir, c.expected.installDir);
        EXPECT_EQ(got.logFile, c.expected.logFile);
        EXPECT_EQ(got.fromDir, c.expected.fromDir);
        EXPECT_EQ(got.wrong, "");
    }
}

TEST(CommandLine, NamesTheFirstArgumentItDoesNotKnow) {
    const struct {
        const char* line;
        Program program;
        const char* wrong;
    } cases[] = {
        {"/X", Program::Setup, "/X"},
        {"/S /Silent", Program::Setup, "/Silent"},
        {"/S readme.txt", Program::Setup, "readme.txt"},
        {"-S", Program::Setup, "-S"},
        {"/D", Program::Setup, "/D"},
        {"/D=", Program::Setup, "/D="},
        {"/D=   ", Program::Setup, "/D="},
        {"/LOG", Program::Setup, "/LOG"},
        {"/LOG= /S", Program::Setup, "/LOG="},
        {"/LOGFILE=x", Program::Setup, "/LOGFILE=x"},
        {"/S /NODESKTOP", Program::Uninstall, "/NODESKTOP"},
        {"/D=C:\\x", Program::Uninstall, "/D=C:\\x"},
        {"/from=C:\\x", Program::Setup, "/from=C:\\x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine got;
        EXPECT_FALSE(ParseCommandLine(c.line, c.program, &got));
        EXPECT_EQ(got.wrong, c.wrong);
    }
}

TEST(CommandLine, FindsTheArgumentsAfterTheProgramsName) {
    EXPECT_STREQ(ArgumentsOf("\"C:\\Program Files\\Trawlix-Setup.exe\" /S /D=C:\\x y"),
                 "/S /D=C:\\x y");
    EXPECT_STREQ(ArgumentsOf("setup.exe   /S"), "/S");
    EXPECT_STREQ(ArgumentsOf("C:\\setup.exe"), "");
    EXPECT_STREQ(ArgumentsOf(""), "");
}

} // namespace
