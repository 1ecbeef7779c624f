// Runs installer code in a child process, as the installer would run: its own file is the given
// installer, its machine the given prefix, and what it shows through message boxes (written to
// stderr when there is no terminal) is collected.
#pragma once

#include <functional>
#include <string>

struct RunResult {
    int exitCode = -1;    // the child's exit status, or -1 when it did not exit normally
    std::string messages; // everything the child wrote to stderr
};

RunResult RunInChild(const std::string& installerPath, const std::string& prefix,
                     const std::function<int()>& body);

// The host path of drive C: of prefix.
std::string DriveC(const std::string& prefix);
