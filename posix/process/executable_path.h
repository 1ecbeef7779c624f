// The running program's own file on the host, which the machine may hold on none of its drives.
#pragma once

#include "posix/internal_header.h"

#include <string>

// Its host path, links resolved; empty when the host can't tell.
std::string ExecutableHostPath();
