#include "tests/support/installer_run.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "posix/testing/test_hooks.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr unsigned kChildSeconds = 120;

pid_t StartChild(const ChildRun& run, const std::string& errorsPath) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        alarm(kChildSeconds);
        // Away from the terminal and the display of whoever runs the tests, so a run without
        // either behaves alike for all of them.
        setsid();
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors, STDERR_FILENO);
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        setenv("WINEPREFIX", run.prefix.c_str(), 1);
        SetModuleFileForTesting(run.installerPath.c_str());
        int code = run.body();
        fflush(nullptr);
        _exit(code);
    }
    return child;
}

RunResult WaitForChild(pid_t child, const std::string& errorsPath) {
    RunResult result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    std::ifstream errors(errorsPath);
    result.messages.assign(std::istreambuf_iterator<char>(errors),
                           std::istreambuf_iterator<char>());
    return result;
}

} // namespace

RunResult RunInChild(const std::string& installerPath, const std::string& prefix,
                     const std::function<int()>& body) {
    return RunInChildrenAtOnce({{installerPath, prefix, body}})[0];
}

std::vector<RunResult> RunInChildrenAtOnce(const std::vector<ChildRun>& runs) {
    TempDir scratch;
    std::vector<pid_t> children;
    for (size_t i = 0; i < runs.size(); ++i)
        children.push_back(StartChild(runs[i], scratch.path() + "/stderr" + std::to_string(i)));
    std::vector<RunResult> results;
    for (size_t i = 0; i < runs.size(); ++i)
        results.push_back(
            WaitForChild(children[i], scratch.path() + "/stderr" + std::to_string(i)));
    return results;
}

std::string DriveC(const std::string& prefix) {
    return prefix + "/drive_c";
}
