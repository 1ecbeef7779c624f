// The running executable, the end of the process and the host's threads as a test sets them.
#include <atomic>
#include <string>

#include "posix/process/process_hooks.h"
#include "posix/testing/test_hooks.h"

namespace {

std::string moduleFile;

// Threads CreateThread may still start.
std::atomic<int> threadsLeft{0};

bool ThreadRefused() {
    int left = threadsLeft.load();
    while (left > 0 && !threadsLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}

} // namespace

void SetModuleFileForTesting(const char* hostPath) {
    moduleFile = hostPath != nullptr ? hostPath : "";
    moduleFileStandIn = hostPath != nullptr ? moduleFile.c_str() : nullptr;
}

void SetExitProcessHookForTesting(ExitProcessHook hook) {
    exitProcessStandIn = hook;
}

void LimitThreadsForTesting(int count) {
    threadsLeft = count;
    threadRefused = count >= 0 ? ThreadRefused : nullptr;
}
