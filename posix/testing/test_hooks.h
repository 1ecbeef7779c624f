// Hooks for tests that run the installer in-process. They live in the platform's test library
// (trawlix_platform_for_tests, this folder), which sets the platform's no-op hooks; the shipped
// programs link the platform alone and carry none of this.
#pragma once

#ifndef TRAWLIX_TEST_HOOKS
#error "test hooks exist only in the platform's test library: link trawlix_platform_for_tests"
#endif

#include <functional>
#include <string>
#include <vector>

#include "posix/dialogs/dialog_model.h"
#include "posix/api/win_types.h"

// Makes GetModuleFileNameA report hostPath (a host path) as the running executable, so a test
// can run the installer's code against an installer file of its own; null restores the real one.
void SetModuleFileForTesting(const char* hostPath);

// COM failures the platform never shows by itself, for tests of its callers. The default value
// injects nothing.
struct ComFaultsForTesting {
    HRESULT initializeResult = S_OK;    // a negative value is what CoInitialize gives instead
    bool shellLinkClassMissing = false; // CoCreateInstance of the shell link: REGDB_E_CLASSNOTREG
    bool persistFileMissing = false;    // the link's QueryInterface for IPersistFile: E_NOINTERFACE
    int failingSave = 0;                // the save with this number, from 1, gives saveResult
    std::string failingSavePath;        // as does any save whose Windows path contains this text
    HRESULT saveResult = E_ACCESSDENIED;
};

// Replaces the injected faults and restarts the count of saves.
void SetComFaultsForTesting(const ComFaultsForTesting& faults);

// The keys a user can give a dialog, as the terminal reads them: the model's own input kinds.
// Press takes the keys among them; typing, clicks and the wheel have calls of their own.
using DialogKey = InputKind;

struct TestControl {
    int id;
    std::string className; // "BUTTON", "EDIT", "STATIC"
    uint32_t style;
    std::string text;
    bool checked;
    bool enabled;
    bool focused;
    RECT rect; // screen cells
};

// An open dialog or message box as a test sees it, and a user's hand on it. Every key and click
// goes through the dialog manager as a terminal's would, so a command may run a nested dialog
// (and the driver again) before the call returns.
class TestDialog {
public:
    virtual ~TestDialog() = default;
    virtual HWND window() const = 0;
    virtual std::string title() const = 0;
    virtual bool isMessageBox() const = 0;
    virtual bool closed() const = 0;
    virtual std::vector<TestControl> controls() const = 0;
    // The desktop as drawn, this dialog on top of the ones beneath it; frames in ASCII.
    virtual std::vector<std::string> screen() const = 0;
    virtual void Press(DialogKey key) = 0;
    virtual void Type(const std::string& text) = 0;
    virtual void Click(int row, int col) = 0;
    virtual void ClickControl(int id) = 0;
    virtual void ClickCloseBox() = 0;
    virtual void Wheel(int row, int col, bool down) = 0;
};

// With a driver, every dialog and message box is handed to it once it is ready to be seen,
// instead of to the terminal, so DialogBoxParamA works without one. A dialog the driver leaves
// open gives -1 (a message box still IDOK). Message boxes go to stderr as well. An empty driver
// restores the terminal.
void SetDialogDriverForTesting(std::function<void(TestDialog&)> driver);

// The desktop's rectangle in cells for GetWindowRect(GetDesktopWindow()); null restores the
// terminal's size (100 x 34 cells while a driver stands in for the terminal).
void SetDesktopRectForTesting(const RECT* rect);

// Makes RegCreateKeyA and RegDeleteKeyA fail with error for subKey (matched without regard to
// case), as if that key could not be created or deleted; null makes every key work again.
void FailRegistryKeyForTesting(const char* subKey, LONG error);

// Every subkey RegCreateKeyA was asked for in this process, in order, whatever it gave.
const std::vector<std::string>& RegistryKeysAskedForTesting();

// Makes DeleteFileA fail with error, as for a file in use, for every path that ends in pathEnd
// (matched without regard to case); null makes every delete work again.
void FailDeleteForTesting(const char* pathEnd, DWORD error);

// Kills this process with SIGKILL when it calls DeleteFileA or RemoveDirectoryA for the count-th
// time from now (counting from 1), before that call acts; 0 takes the kill away.
void KillBeforeRemovalForTesting(int count);

// Lets CreateThread start at most count more threads in this process, then fail as a host out of
// threads would; a negative count takes the limit away.
void LimitThreadsForTesting(int count);

// Makes ExitProcess call hook (which must not return: it throws or jumps back into the test)
// instead of ending the process, so a fuzzer can run the installer's failures in one process;
// null restores the real end.
typedef void (*ExitProcessHook)(unsigned exitCode);
void SetExitProcessHookForTesting(ExitProcessHook hook);

// Closes the file mappings still open, as the end of a process would, for a run ended by the hook
// above inside one process.
void CloseFileMappingsForTesting();
