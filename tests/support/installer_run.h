// Runs installer code in a child process, as the installer would run: its own file is the given
// installer, its machine the given prefix, and what it shows through message boxes (written to
// stderr when there is no terminal) is collected. A child that has not ended after two minutes
// is killed, so a run that hangs fails its test instead of stopping the suite.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;    // the child's exit status, or -1 when it did not exit normally
    std::string messages; // everything the child wrote to stderr
};

struct ChildRun {
    std::string installerPath;
    std::string prefix;
    std::function<int()> body;
};

RunResult RunInChild(const std::string& installerPath, const std::string& prefix,
                     const std::function<int()>& body);

// Starts every run before waiting for any, so they run at the same time; results in their order.
std::vector<RunResult> RunInChildrenAtOnce(const std::vector<ChildRun>& runs);

// The host path of drive C: of prefix.
std::string DriveC(const std::string& prefix);
