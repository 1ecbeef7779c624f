// Runs a host program, as a user runs the packer from a shell; one that has not ended after two
// minutes is killed.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
    int exitCode = -1;  // -1 when it did not exit normally (a signal, a sanitizer abort)
    std::string output; // stdout
    std::string errors; // stderr
};

CommandResult RunCommand(const std::vector<std::string>& argv);

// True when text holds a report of AddressSanitizer, UndefinedBehaviorSanitizer or LeakSanitizer.
bool HasSanitizerReport(const std::string& text);
