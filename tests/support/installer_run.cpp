#include "tests/support/installer_run.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/test_hooks.h"
#include "tests/support/temp_dir.h"

RunResult RunInChild(const std::string& installerPath, const std::string& prefix,
                     const std::function<int()>& body) {
    TempDir scratch;
    std::string errorsPath = scratch.path() + "/stderr";
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors, STDERR_FILENO);
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        setenv("WINEPREFIX", prefix.c_str(), 1);
        SetModuleFileForTesting(installerPath.c_str());
        int code = body();
        fflush(nullptr);
        _exit(code);
    }
    RunResult result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    std::ifstream errors(errorsPath);
    result.messages.assign(std::istreambuf_iterator<char>(errors),
                           std::istreambuf_iterator<char>());
    return result;
}

std::string DriveC(const std::string& prefix) {
    return prefix + "/drive_c";
}
