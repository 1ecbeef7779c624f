// Making an installer: a stub followed by a package of the given member files.
#pragma once

#include <string>
#include <vector>

struct MemberSource {
    std::string name; // the name it installs under, in UTF-8
    std::string path; // the file it is read from
    std::string line; // where a list named it ("LIST line 3"), for messages; else empty
};

struct PackOptions {
    std::string stubPath;
    std::string outputPath;            // "-" for standard output
    std::vector<MemberSource> members; // in directory order
    std::vector<std::string> lists;    // the member lists read, which the output must not replace
    unsigned threads = 0;              // 0: all cores
    unsigned codePage = 1252;          // the installer's machine's ANSI code page
    bool progress = false;             // a progress line on stderr
    bool smallest = false;             // libdeflate's highest level: smaller and far slower
    bool allowMissingTargets = false;  // pack a payload without files the links or entry name
};

// Checks every member name as the installer will, compresses the members in parallel and writes
// the installer to a temporary file beside outputPath, then renames it into place with its run
// bit. The output depends only on the stub and the members, never on threads. False with error
// set (naming the file concerned) on any failure; outputPath is then untouched.
bool CreatePackage(const PackOptions& options, std::string* error);

// Why name (UTF-8) can't be a member's name on a machine of codePage, or empty when it can; the
// name's bytes in that code page into *encoded.
std::string MemberNameProblem(const std::string& name, unsigned codePage, std::string* encoded);

// The files the installer links to or names in the uninstall entry that none of names (UTF-8)
// is, letter case aside; in the order the installer first names them.
std::vector<std::string> MissingTargets(const std::vector<std::string>& names);
