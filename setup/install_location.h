#pragma once

enum class Location { Ready, Cancelled, NoDialog };

// Shows the options dialog until the install directory is settled: an entry of that name that
// the user confirms with REPLACE, or a directory just created. Gives Ready with locationReady at
// 1, Cancelled when the user cancels the options dialog, NoDialog (the message shown) when a
// dialog can't be shown at all.
Location ChooseInstallLocation();

// The same without a dialog, for a silent run: the directory in setupOptions is taken as typed,
// replaced when it exists, created when not. False, the message shown, when it can't be.
bool SettleInstallLocation();
