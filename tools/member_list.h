// The members a vendor names: on the command line as FILE or NAME=PATH, or one a line in a list.
#pragma once

#include <string>
#include <vector>

#include "tools/package_writer.h"

// FILE installs under its base name; NAME=PATH installs PATH as NAME, unless the whole argument
// is a file that exists.
MemberSource MemberOf(std::string argument);

// Appends the members of the list at path ("-": standard input, and a pipe or FIFO is read to its
// end); lines may end in CR-LF, and a leading UTF-8 byte-order mark is no part of the first name.
// False with error set (naming the list) when it can't be read.
bool ReadMemberList(const std::string& path, std::vector<MemberSource>* members,
                    std::string* error);
