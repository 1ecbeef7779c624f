// Keeps the installer from loading a DLL planted beside it, as in a Downloads folder.
#pragma once

// Restricts where this process looks for DLLs to System32. It is called first thing in WinMain,
// before anything can load a library.
void RestrictDllSearchPath();
