#include "tools/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace {

// Two slots, so that a handler never reads a path while it is being written: the live one is
// given by an atomic index, -1 for none.
char gPaths[2][PATH_MAX];
std::atomic<int> gLive{-1};

void OnSignal(int signal) {
    int live = gLive.exchange(-1);
    if (live >= 0)
        unlink(gPaths[live]);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

} // namespace

void CleanUpOnSignal() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void RemoveOnSignal(int descriptor) {
    int slot = gLive.load() == 0 ? 1 : 0;
    // The descriptor's own name, whatever the writer called it.
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    ssize_t length = readlink(link, gPaths[slot], PATH_MAX - 1);
    if (length <= 0)
        return;
    gPaths[slot][length] = '\0';
    gLive.store(slot);
}

void KeepOnSignal() {
    gLive.store(-1);
}
