// Process start-up: the C runtime's main hands over to WinMain, as the Windows runtime does.
#include "platform/api/module.h"

int main() {
    PrepareProcessHeap();
    char commandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, 1);
}
