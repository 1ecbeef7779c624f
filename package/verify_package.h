#pragma once

#include <stdio.h>

// What the user is told about an installer file that can't be trusted.
extern const char kDamagedPackageMessage[];

// Opens the running executable and checks its CRC-32 trailer. Gives the open package (the file,
// for reading as raw bytes) when the CRC-32 of every byte before the last four equals those four
// bytes; otherwise shows "An error has been detected in the install file!" through ShowError,
// closes what it opened and gives null. A file shorter than four bytes, a path that doesn't fit
// in MAX_PATH, a file of 2 GiB or more, a buffer that can't be had or a short read all count
// as a failed check.
FILE* VerifyPackage();
