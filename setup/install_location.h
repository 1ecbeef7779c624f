#pragma once

// Shows the options dialog until the install directory is settled: an entry of that name that
// the user confirms with REPLACE, or a directory just created. Gives true with locationReady at
// 1, or false when the user cancels the options dialog (or a dialog can't be shown at all).
bool ChooseInstallLocation();
