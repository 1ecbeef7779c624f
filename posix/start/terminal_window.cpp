#include "posix/start/terminal_window.h"

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "posix/dialogs/terminal_screen.h"

namespace {

const char kInWindow[] = "TRAWLIX_IN_TERMINAL_WINDOW";
// How long an emulator that has returned may take to start the program in its window.
const int kStartPatienceTenths = 300;

bool Set(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

std::string Read(const std::string& path) {
    std::string text;
    if (FILE* file = fopen(path.c_str(), "r")) {
        char buffer[64];
        size_t got = fread(buffer, 1, sizeof buffer - 1, file);
        text.assign(buffer, got);
        fclose(file);
    }
    return text;
}

// Waits for the program in the window: its exit code once the file holds it; 1 when the shell
// that ran it is gone without one; -1 when it never started.
int WaitForProgram(const std::string& dir) {
    for (int tenths = 0;; ++tenths) {
        std::string code = Read(dir + "/exit");
        if (!code.empty() && code.back() == '\n')
            return atoi(code.c_str());
        std::string pid = Read(dir + "/pid");
        if (pid.empty() && tenths >= kStartPatienceTenths)
            return -1;
        if (!pid.empty() && kill(pid_t(atol(pid.c_str())), 0) != 0 && Read(dir + "/exit").empty())
            return 1;
        usleep(100000);
    }
}

} // namespace

bool WantsTerminalWindow(int argc, char** argv) {
    if (Set(kInWindow) || terminal_screen::Available() ||
        !(Set("DISPLAY") || Set("WAYLAND_DISPLAY")))
        return false;
    for (int i = 1; i < argc; ++i)
        if (strcasecmp(argv[i], "/S") == 0 || strcmp(argv[i], "/?") == 0 ||
            strcasecmp(argv[i], "--help") == 0)
            return false;
    return true;
}

bool RunInTerminalWindow(int argc, char** argv, int* code) {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    char dirTemplate[] = "/tmp/trawlix-window-XXXXXX";
    if (length <= 0 || mkdtemp(dirTemplate) == nullptr)
        return false;
    self[length] = '\0';
    std::string dir = dirTemplate;
    // The shell in the window notes its id, runs the program and writes its code, each file
    // made whole by a rename so the waiting side never reads half of one.
    std::string script = "echo $$ >'" + dir + "/pid.new' && mv '" + dir + "/pid.new' '" + dir +
                         "/pid'; " + kInWindow + "=1 \"$0\" \"$@\"; echo $? >'" + dir +
                         "/exit.new'; mv '" + dir + "/exit.new' '" + dir + "/exit'";
    std::vector<const char*> command = {nullptr, "-e", "/bin/sh", "-c", script.c_str(), self};
    for (int i = 1; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);

    int result = -1;
    for (const char* emulator : {"x-terminal-emulator", "xterm"}) {
        command[0] = emulator;
        pid_t child = fork();
        if (child == 0) {
            execvp(emulator, const_cast<char* const*>(command.data()));
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            continue;
        // One that failed (not found: 127; no display) started nothing, unless its shell ran.
        bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (started || !Read(dir + "/pid").empty()) {
            result = WaitForProgram(dir);
            if (result >= 0)
                break;
        }
    }
    for (const char* name : {"/pid", "/exit", "/pid.new", "/exit.new"})
        unlink((dir + name).c_str());
    rmdir(dir.c_str());
    if (result < 0)
        return false;
    *code = result;
    return true;
}
