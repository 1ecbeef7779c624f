// Making an installer: a stub followed by a package of the given member files.
#pragma once

#include <string>
#include <vector>

struct MemberSource {
    std::string name; // the name it installs under
    std::string path; // the file it is read from
    std::string
        line; // where a list named it ("LIST line 3"), for messages; empty on the command line
};

struct PackOptions {
    std::string stubPath;
    std::string outputPath;
    std::vector<MemberSource> members; // in directory order
    unsigned threads = 0;              // 0: all cores
    bool progress = false;             // a progress line on stderr
    bool smallest = false;             // libdeflate's highest level: smaller and far slower
};

// Checks every member name as the installer will, compresses the members in parallel and writes
// the installer to a temporary file beside outputPath, then renames it into place with its run
// bit. The output depends only on the stub and the members, never on threads. False with error
// set (naming the file concerned) on any failure; outputPath is then untouched.
bool CreatePackage(const PackOptions& options, std::string* error);

// Why name can't be a member's name, or empty when it can.
std::string MemberNameProblem(const std::string& name);
