// The machine's drives: the letters of <prefix>/dosdevices/<letter>: as Wine lays them out, each a
// link to the host directory the drive stands for.
#pragma once

#include "posix/internal_header.h"

#include <string>

// The host directory drive (a lower-case letter) stands for; empty when the machine has no such
// drive. The prefix is made when missing, except for Z:, the host's root on any prefix.
std::string DriveRoot(char drive);

// The Windows form (in UTF-8) of an absolute host path through the drive whose target holds it most
// closely (so a file under drive_c is C:\..., anything else Z:\...).
std::string WindowsPathOf(const std::string& hostPath);
