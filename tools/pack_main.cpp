// trawlix-pack: makes installers from a stub and files, and lists, checks or unpacks them.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/replace_file.h"
#include "package/format/member_name.h"
#include "tools/host_file.h"
#include "tools/package_reader.h"
#include "tools/package_writer.h"

namespace {

const char kVersion[] = "trawlix-pack 1.0.0";

const char kUsage[] =
    "usage: trawlix-pack create -o OUT --stub STUB [-j N] [--best]\n"
    "                          [--files-from LIST] FILE|NAME=PATH...\n"
    "       trawlix-pack list FILE\n"
    "       trawlix-pack verify FILE\n"
    "       trawlix-pack extract FILE -d DIR\n"
    "       trawlix-pack --help | --version\n"
    "\n"
    "create   writes an installer: STUB followed by each file as one zlib member, in the\n"
    "         order given. NAME=PATH installs PATH under NAME. -j sets the threads\n"
    "         (default: all cores); the output is the same for any -j. --best makes\n"
    "         the members about 4 % smaller with libdeflate's strongest level, at many\n"
    "         times the time: for installers shipped over the network.\n"
    "         --files-from LIST takes more members from LIST, one a line.\n"
    "list     shows the members as the installer walks them (last record first).\n"
    "verify   checks the CRC-32, the layout and that every member inflates to its length.\n"
    "extract  writes the members into DIR, for inspection.\n"
    "\n"
    "An installer signed after create (osslsigncode sign, signtool sign) keeps installing:\n"
    "list, verify and extract read the package in front of its signature, and verify says\n"
    "it is there. Whether the signature is good is for the signing tool to check\n"
    "(osslsigncode verify, signtool verify /pa).\n"
    "\n"
    "Exit status: 0 success, 1 a bad package or a failed operation, 2 a usage error.\n";

constexpr int kBadPackage = 1;
constexpr int kUsageError = 2;

int Usage(const std::string& problem) {
    fprintf(stderr, "trawlix-pack: %s\n%s", problem.c_str(), kUsage);
    return kUsageError;
}

int Fail(const std::string& problem) {
    fprintf(stderr, "trawlix-pack: %s\n", problem.c_str());
    return kBadPackage;
}

bool IsFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

MemberSource MemberOf(const std::string& arg) {
    size_t equals = arg.find('=');
    if (equals == std::string::npos || IsFile(arg))
        return {BaseName(arg), arg, ""};
    return {arg.substr(0, equals), arg.substr(equals + 1), ""};
}

// One member a line, as on the command line; for lists longer than a command line may be. Lines
// may end in CR-LF, as a list written on Windows does.
bool ReadMemberList(const std::string& path, std::vector<MemberSource>* members,
                    std::string* error) {
    std::vector<unsigned char> bytes;
    if (!ReadPlainFile(path, &bytes, error))
        return false;
    std::string text(bytes.begin(), bytes.end());
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        MemberSource member = MemberOf(line);
        member.line = path + " line " + std::to_string(number);
        members->push_back(member);
    }
    return true;
}

int Create(const std::vector<std::string>& args) {
    PackOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "-o" || arg == "--stub" || arg == "-j" || arg == "--files-from") &&
            i + 1 == args.size())
            return Usage(arg + " needs a value");
        if (arg == "-o") {
            options.outputPath = args[++i];
        } else if (arg == "--stub") {
            options.stubPath = args[++i];
        } else if (arg == "-j") {
            char* end = nullptr;
            long threads = strtol(args[++i].c_str(), &end, 10);
            if (*end != '\0' || threads < 1 || threads > 1024)
                return Usage("-j needs a number of threads from 1 to 1024");
            options.threads = unsigned(threads);
        } else if (arg == "--best") {
            options.smallest = true;
        } else if (arg == "--files-from") {
            const std::string& list = args[++i];
            std::string error;
            if (!ReadMemberList(list, &options.members, &error))
                return Fail("the member list: " + error);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            options.members.push_back(MemberOf(arg));
        }
    }
    if (options.outputPath.empty() || options.stubPath.empty())
        return Usage("create needs -o OUT and --stub STUB");
    options.progress = isatty(STDERR_FILENO);
    std::string error;
    if (!CreatePackage(options, &error))
        return Fail(error);
    return 0;
}

bool Load(const std::string& path, PackageView* view) {
    std::string error;
    if (ReadPackage(path, view, &error))
        return true;
    fprintf(stderr, "trawlix-pack: %s\n", error.c_str());
    return false;
}

int List(const std::string& path) {
    PackageView view;
    if (!Load(path, &view))
        return kBadPackage;
    std::string integrity = IntegrityProblem(view);
    if (!integrity.empty())
        return Fail(path + ": " + integrity + "; the installer would refuse to run");
    printf("%-31s %10s %10s %10s %6s\n", "name", "offset", "packed", "size", "ratio");
    for (const PackageEntry& entry : view.members) {
        double ratio = entry.uncompressedLength == 0
                           ? 0.0
                           : 100.0 * entry.compressedLength / entry.uncompressedLength;
        printf("%-31s %10u %10u %10u %5.1f%%\n", EntryName(entry).c_str(), entry.offset,
               entry.compressedLength, entry.uncompressedLength, ratio);
    }
    if (!view.foundStubRecord)
        return Fail(path + ": no record of offset 0 ends the directory");
    printf("%zu members; stub of %u bytes\n", view.members.size(),
           view.stubRecord.compressedLength);
    return 0;
}

int Verify(const std::string& path) {
    PackageView view;
    if (!Load(path, &view))
        return kBadPackage;
    std::vector<std::string> problems = CheckPackage(view, true);
    for (const std::string& problem : problems)
        fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
    if (!problems.empty())
        return kBadPackage;
    printf("%s: OK, %zu members, CRC-32 0x%08X\n", path.c_str(), view.members.size(),
           view.storedCrc);
    if (view.signatureSize != 0)
        printf("%s: signed: a certificate table of %u bytes follows the package, which is whole; "
               "the signature itself is not checked here\n",
               path.c_str(), view.signatureSize);
    return 0;
}

// Writes the member as target, by replacing it whole; anything there but a plain file or a link
// is left alone.
bool WriteBeside(const std::string& target, const PackageView& view, const PackageEntry& entry,
                 std::string* problem) {
    struct stat info;
    if (lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        *problem = "cannot create " + target + ": something other than a plain file is there";
        return false;
    }
    std::string why;
    bool filled = false;
    int error = ReplaceHostFile(target, [&](int fd) {
        filled = true;
        auto sink = [fd](const unsigned char* data, size_t size) {
            return WriteAll(fd, data, size);
        };
        return fchmod(fd, 0644) == 0 && InflateMember(view, entry, sink, &why);
    });
    if (error == 0)
        return true;
    if (!filled)
        *problem = "cannot create " + target + ": " + strerror(error);
    else
        *problem = target + ": " + (why.empty() ? strerror(error) : why);
    return false;
}

int Extract(const std::string& path, const std::string& dir) {
    PackageView view;
    if (!Load(path, &view))
        return kBadPackage;
    std::string integrity = IntegrityProblem(view);
    if (!integrity.empty())
        return Fail(path + ": " + integrity);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        return Fail("cannot create " + dir + ": " + strerror(errno));
    int status = 0;
    for (const PackageEntry& entry : view.members) {
        std::string name = EntryName(entry);
        // Only a bare name can be a file of DIR; anything else would reach outside it.
        if (!IsSafeMemberName(entry.name)) {
            status = Fail(path + ": member \"" + name + "\" is not a bare file name; skipped");
            continue;
        }
        std::string target = dir + "/" + name;
        std::string problem;
        if (!WriteBeside(target, view, entry, &problem))
            status = Fail(problem);
    }
    if (!view.foundStubRecord)
        status = Fail(path + ": no record of offset 0 ends the directory");
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command given");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
        fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        puts(kVersion);
        return 0;
    }
    if (command == "create")
        return Create(args);
    if (command == "list" || command == "verify") {
        if (args.size() != 1)
            return Usage(command + " takes one FILE");
        return command == "list" ? List(args[0]) : Verify(args[0]);
    }
    if (command == "extract") {
        if (args.size() != 3 || args[1] != "-d")
            return Usage("extract takes FILE -d DIR");
        return Extract(args[0], args[2]);
    }
    return Usage("unknown command " + command);
}
