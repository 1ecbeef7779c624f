// trawlix-pack: makes installers from a stub and files, and lists, checks or unpacks them.
#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/replace_file.h"
#include "package/format/member_name.h"
#include "tools/code_page.h"
#include "tools/host_file.h"
#include "tools/interrupt_cleanup.h"
#include "tools/member_list.h"
#include "tools/package_reader.h"
#include "tools/package_writer.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

const char kOverview[] =
    "Usage: trawlix-pack COMMAND [OPTION]... [ARGUMENT]...\n"
    "Makes self-extracting Trawlix installers from a stub and files, and lists, checks or\n"
    "unpacks them.\n"
    "\n"
    "Commands:\n"
    "  create   write an installer: a stub followed by the files, one zlib stream each\n"
    "  list     show the members of installers as the installer walks them\n"
    "  verify   check installers' CRC-32, layout and every member's inflation\n"
    "  extract  unpack an installer's members into a directory\n"
    "\n"
    "  -h, --help     show this help; 'trawlix-pack COMMAND --help' shows a command's\n"
    "      --version  show the version\n"
    "\n"
    "An installer signed after create (osslsigncode sign, signtool sign) keeps installing:\n"
    "list, verify and extract read the package in front of its signature, and verify says\n"
    "it is there. Whether the signature is good is for the signing tool to check\n"
    "(osslsigncode verify, signtool verify /pa).\n"
    "\n"
    "Exit status: 0 success, 1 a bad package or a failed operation, 2 a usage error.\n";

const char kCreateHelp[] =
    "Usage: trawlix-pack create -o OUT -s STUB [OPTION]... FILE|NAME=PATH...\n"
    "Writes an installer: STUB followed by each file as one zlib member, in the order given.\n"
    "FILE installs under its base name, NAME=PATH installs PATH as NAME. A name must be a\n"
    "bare Windows file name of at most 31 bytes in the installer's code page. The output is\n"
    "written beside OUT and renamed into place; it is never one of the inputs.\n"
    "\n"
    "  -o, --output=OUT        the installer to write; - for standard output\n"
    "  -s, --stub=STUB         the bare installer program (setup.exe) to put in front\n"
    "  -T, --files-from=LIST   more members from LIST, one a line; - for standard input\n"
    "  -j, --jobs=N            compress on N threads; 0, the default, for all cores;\n"
    "                          the output is the same for any N\n"
    "  -9, --best              about 4 % smaller members with libdeflate's strongest level,\n"
    "                          at many times the time\n"
    "      --code-page=CP      the ANSI code page of the machines it installs on\n"
    "                          (default 1252; 1251 for Cyrillic, and so on)\n"
    "      --allow-missing-targets\n"
    "                          pack a payload that lacks a file the installer links to or\n"
    "                          names in its uninstall entry (trawlix.exe, uninstall.exe, ...)\n"
    "  -h, --help              show this help\n";

const char kListHelp[] =
    "Usage: trawlix-pack list [OPTION]... FILE...\n"
    "Shows each installer's members as the installer walks them (last record first), with\n"
    "their names as the installer writes them.\n"
    "\n"
    "      --code-page=CP   the code page names are read in (default 1252)\n"
    "  -h, --help           show this help\n";

const char kVerifyHelp[] =
    "Usage: trawlix-pack verify [OPTION]... FILE...\n"
    "Checks each installer's CRC-32, its layout and that every member inflates to its length.\n"
    "\n"
    "      --code-page=CP   the code page names are read in (default 1252)\n"
    "  -h, --help           show this help\n";

const char kExtractHelp[] =
    "Usage: trawlix-pack extract [OPTION]... FILE [MEMBER]...\n"
    "Writes the installer's members (or only those named) into a directory, under the names\n"
    "the installer writes, never outside it; the directory is made when it is missing.\n"
    "\n"
    "  -d, --directory=DIR  where to write them (default: the current directory)\n"
    "      --code-page=CP   the code page names are read in (default 1252)\n"
    "  -h, --help           show this help\n";

enum LongOnly { kCodePage = 256, kAllowMissingTargets };

int UsageError(const char* command, const std::string& problem) {
    std::string where = command != nullptr ? std::string(command) + ": " : "";
    std::string help = command != nullptr ? std::string(command) + " --help" : "--help";
    fprintf(stderr, "trawlix-pack: %s%s; see 'trawlix-pack %s'\n", where.c_str(), problem.c_str(),
            help.c_str());
    return kUsageError;
}

int Fail(const std::string& problem) {
    fprintf(stderr, "trawlix-pack: %s\n", problem.c_str());
    return kFailed;
}

// getopt_long over a command's arguments (argv[0] is the command), options anywhere, "--" ending
// them. Returns each option's value, -1 at the end, or '?' with *problem set.
int NextOption(int argc, char** argv, const char* shorts, const option* longs,
               std::string* problem) {
    opterr = 0;
    int found = getopt_long(argc, argv, shorts, longs, nullptr);
    if (found != '?' && found != ':')
        return found;
    std::string given = argv[optind - 1];
    if (optopt != 0 && given.compare(0, 2, "--") != 0)
        given = std::string("-") + char(optopt);
    *problem = found == ':' ? "option " + given + " needs a value"
                            : "unknown option, or one that takes no value: " + given;
    return '?';
}

bool ParseNumber(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    errno = 0;
    *value = strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && *value >= low && *value <= high;
}

bool ParseCodePage(const char* text, unsigned* codePage) {
    long value;
    if (!ParseNumber(text, 1, 65535, &value) || CodePageCharset(unsigned(value)).empty())
        return false;
    *codePage = unsigned(value);
    return true;
}

const char kBadCodePage[] = "--code-page needs a Windows code page that iconv knows, such as 1252";

int Create(int argc, char** argv) {
    static const option longs[] = {
        {"output", required_argument, nullptr, 'o'},
        {"stub", required_argument, nullptr, 's'},
        {"files-from", required_argument, nullptr, 'T'},
        {"jobs", required_argument, nullptr, 'j'},
        {"best", no_argument, nullptr, '9'},
        {"code-page", required_argument, nullptr, kCodePage},
        {"allow-missing-targets", no_argument, nullptr, kAllowMissingTargets},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0}};
    PackOptions options;
    std::vector<std::string> lists;
    std::string problem;
    long threads;
    for (int found; (found = NextOption(argc, argv, ":o:s:T:j:9h", longs, &problem)) != -1;) {
        switch (found) {
        case 'o':
            options.outputPath = optarg;
            break;
        case 's':
            options.stubPath = optarg;
            break;
        case 'T':
            lists.push_back(optarg);
            break;
        case 'j':
            if (!ParseNumber(optarg, 0, 1024, &threads))
                return UsageError("create", "-j needs a number of threads from 0 (all cores) "
                                            "to 1024, not \"" +
                                                std::string(optarg) + "\"");
            options.threads = unsigned(threads);
            break;
        case '9':
            options.smallest = true;
            break;
        case kCodePage:
            if (!ParseCodePage(optarg, &options.codePage))
                return UsageError("create", kBadCodePage);
            break;
        case kAllowMissingTargets:
            options.allowMissingTargets = true;
            break;
        case 'h':
            fputs(kCreateHelp, stdout);
            return 0;
        default:
            return UsageError("create", problem);
        }
    }
    if (options.outputPath.empty() || options.stubPath.empty())
        return UsageError("create", "-o OUT and -s STUB are needed");
    if (options.outputPath == "-" && isatty(STDOUT_FILENO))
        return UsageError("create", "standard output is a terminal; redirect it or give -o FILE");
    if (std::count(lists.begin(), lists.end(), std::string("-")) > 1)
        return UsageError("create", "standard input can be read as one list only");
    for (int i = optind; i < argc; ++i)
        options.members.push_back(MemberOf(argv[i]));
    for (const std::string& list : lists) {
        std::string error;
        if (!ReadMemberList(list, &options.members, &error))
            return Fail("the member list: " + error);
        if (list != "-")
            options.lists.push_back(list);
    }
    if (options.members.empty())
        return UsageError("create", "no file to pack; an installer needs at least one");
    options.progress = isatty(STDERR_FILENO);
    std::string error;
    if (!CreatePackage(options, &error))
        return Fail(error);
    return 0;
}

// The options of list and verify: the code page alone, and the files.
bool ReadingOptions(const char* command, const char* help, int argc, char** argv,
                    unsigned* codePage, int* status) {
    static const option longs[] = {{"code-page", required_argument, nullptr, kCodePage},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    std::string problem;
    for (int found; (found = NextOption(argc, argv, ":h", longs, &problem)) != -1;) {
        if (found == 'h') {
            fputs(help, stdout);
            *status = 0;
            return false;
        }
        if (found != kCodePage) {
            *status = UsageError(command, problem);
            return false;
        }
        if (!ParseCodePage(optarg, codePage)) {
            *status = UsageError(command, kBadCodePage);
            return false;
        }
    }
    if (optind == argc) {
        *status = UsageError(command, "no installer given");
        return false;
    }
    return true;
}

bool Load(const std::string& path, PackageView* view) {
    std::string error;
    if (ReadPackage(path, view, &error))
        return true;
    Fail(error);
    return false;
}

// One line for a file the installer would refuse to run: not an installer at all, or damaged.
bool RefusedByInstaller(const std::string& path, const PackageView& view) {
    std::string integrity = IntegrityProblem(view);
    if (integrity.empty())
        return false;
    Fail(path + ": not an installer, or a damaged one: " + integrity);
    return true;
}

std::string ShownName(const PackageEntry& entry, unsigned codePage) {
    return DecodeName(codePage, entry.name, strnlen(entry.name, kNameSize));
}

// Pads text to width characters (not bytes) for a column.
std::string Padded(const std::string& text, size_t width) {
    size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return characters >= width ? text : text + std::string(width - characters, ' ');
}

int ListOne(const std::string& path, unsigned codePage) {
    PackageView view;
    if (!Load(path, &view) || RefusedByInstaller(path, view))
        return kFailed;
    printf("%s %10s %10s %10s %6s\n", Padded("name", 31).c_str(), "offset", "packed", "size",
           "ratio");
    for (const PackageEntry& entry : view.members) {
        double ratio = entry.uncompressedLength == 0
                           ? 0.0
                           : 100.0 * entry.compressedLength / entry.uncompressedLength;
        printf("%s %10u %10u %10u %5.1f%%\n", Padded(ShownName(entry, codePage), 31).c_str(),
               entry.offset, entry.compressedLength, entry.uncompressedLength, ratio);
    }
    if (!view.foundStubRecord)
        return Fail(path + ": no record of offset 0 ends the directory");
    printf("%zu members; stub of %u bytes\n", view.members.size(),
           view.stubRecord.compressedLength);
    return 0;
}

int VerifyOne(const std::string& path) {
    PackageView view;
    if (!Load(path, &view) || RefusedByInstaller(path, view))
        return kFailed;
    std::vector<std::string> problems = CheckPackage(view, true);
    for (const std::string& problem : problems)
        Fail(path + ": " + problem);
    if (!problems.empty())
        return kFailed;
    printf("%s: OK, %zu members, CRC-32 0x%08X\n", path.c_str(), view.members.size(),
           view.storedCrc);
    if (view.signatureSize != 0)
        printf("%s: signed: a certificate table of %u bytes follows the package, which is whole; "
               "the signature itself is not checked here\n",
               path.c_str(), view.signatureSize);
    return 0;
}

int List(int argc, char** argv) {
    unsigned codePage = kDefaultCodePage;
    int status = 0;
    if (!ReadingOptions("list", kListHelp, argc, argv, &codePage, &status))
        return status;
    for (int i = optind; i < argc; ++i) {
        if (argc - optind > 1)
            printf("%s%s:\n", i == optind ? "" : "\n", argv[i]);
        fflush(stdout);
        status = std::max(status, ListOne(argv[i], codePage));
    }
    return status;
}

int Verify(int argc, char** argv) {
    unsigned codePage = kDefaultCodePage;
    int status = 0;
    if (!ReadingOptions("verify", kVerifyHelp, argc, argv, &codePage, &status))
        return status;
    for (int i = optind; i < argc; ++i)
        status = std::max(status, VerifyOne(argv[i]));
    return status;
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
        RemoveOnSignal(fd);
        auto sink = [fd](const unsigned char* data, size_t size) {
            return WriteAll(fd, data, size);
        };
        return fchmod(fd, 0644) == 0 && InflateMember(view, entry, sink, &why);
    });
    KeepOnSignal();
    if (error == 0)
        return true;
    if (!filled)
        *problem = "cannot create " + target + ": " + strerror(error);
    else
        *problem = target + ": " + (why.empty() ? strerror(error) : why);
    return false;
}

// mkdir -p: each missing folder of path, made in turn.
bool MakeDirectories(const std::string& path, std::string* problem) {
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        std::string folder = path.substr(0, end);
        struct stat info;
        if (!folder.empty() && mkdir(folder.c_str(), 0755) != 0 &&
            !(errno == EEXIST && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
            *problem = "cannot create " + folder + ": " +
                       (errno == EEXIST ? "it is there, but not a directory" : strerror(errno));
            return false;
        }
        if (end == std::string::npos)
            return true;
    }
}

int Extract(int argc, char** argv) {
    static const option longs[] = {{"directory", required_argument, nullptr, 'd'},
                                   {"code-page", required_argument, nullptr, kCodePage},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    std::string dir = ".";
    unsigned codePage = kDefaultCodePage;
    std::string problem;
    for (int found; (found = NextOption(argc, argv, ":d:h", longs, &problem)) != -1;) {
        switch (found) {
        case 'd':
            dir = optarg;
            break;
        case kCodePage:
            if (!ParseCodePage(optarg, &codePage))
                return UsageError("extract", kBadCodePage);
            break;
        case 'h':
            fputs(kExtractHelp, stdout);
            return 0;
        default:
            return UsageError("extract", problem);
        }
    }
    if (optind == argc)
        return UsageError("extract", "no installer given");
    std::string path = argv[optind];
    PackageView view;
    if (!Load(path, &view) || RefusedByInstaller(path, view))
        return kFailed;
    std::set<std::u32string> wanted;
    for (int i = optind + 1; i < argc; ++i)
        wanted.insert(FoldedName(argv[i]));
    std::set<std::u32string> present;
    for (const PackageEntry& entry : view.members)
        present.insert(FoldedName(ShownName(entry, codePage)));
    int status = 0;
    for (int i = optind + 1; i < argc; ++i)
        if (present.count(FoldedName(argv[i])) == 0)
            status = Fail(path + ": no member is named " + argv[i]);
    if (status != 0)
        return status;
    if (!MakeDirectories(dir, &problem))
        return Fail(problem);
    for (const PackageEntry& entry : view.members) {
        std::string name = ShownName(entry, codePage);
        if (!wanted.empty() && wanted.count(FoldedName(name)) == 0)
            continue;
        // Only a bare name can be a file of DIR; anything else would reach outside it.
        if (!IsSafeMemberName(entry.name)) {
            status = Fail(path + ": member \"" + name + "\" is not a bare file name; skipped");
            continue;
        }
        if (!WriteBeside(dir + "/" + name, view, entry, &problem))
            status = Fail(problem);
    }
    if (!view.foundStubRecord)
        status = Fail(path + ": no record of offset 0 ends the directory");
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CleanUpOnSignal();
    static const struct {
        const char* name;
        int (*run)(int argc, char** argv);
    } kCommands[] = {{"create", Create}, {"list", List}, {"verify", Verify}, {"extract", Extract}};
    if (argc < 2)
        return UsageError(nullptr, "no command given");
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        fputs(kOverview, stdout);
        return 0;
    }
    if (command == "--version") {
        puts("trawlix-pack " TRAWLIX_VERSION);
        return 0;
    }
    for (const auto& known : kCommands)
        if (command == known.name)
            return known.run(argc - 1, argv + 1);
    return UsageError(nullptr, "unknown command " + command);
}
