// Lists the links under a folder, each as Wine's own shell link object loads it: its path below
// the folder, the target the link gives, and whether that target exists, one a line in UTF-8,
// sorted:  RELATIVE|TARGET|yes or no.  The exit code is 1 when a link can't be loaded.
//   link_targets FOLDER
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The length -1 makes both calls count the terminating null: "ab" gives size 3, and the resize
// cuts the result back to 2. A failed conversion gives size 0, for which one byte is reserved and
// then dropped, leaving an empty string.
std::string Utf8(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// The name must be longer than the extension, so a file called just ".lnk" is passed over; "A.LNK"
// counts, as case is ignored.
bool IsLink(const std::wstring& name) {
    return name.size() > 4 && lstrcmpiW(name.c_str() + name.size() - 4, L".lnk") == 0;
}

// folder is the path to search and relative the same place as seen from the starting folder. Both
// grow together: in subfolder Sub, a.lnk is stored as Sub\a.lnk.
void FindLinks(const std::wstring& folder, const std::wstring& relative,
               std::vector<std::wstring>* links) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that can't be listed adds no links and doesn't affect the exit code.
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        // Following these two entries would make the recursion endless.
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FindLinks(folder + L"\\" + name, path, links);
        else if (IsLink(name))
            links->push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr || count != 2) {
        fprintf(stderr, "usage: link_targets FOLDER\n");
        return 2;
    }
    std::wstring folder = args[1];
    CoInitialize(nullptr);
    std::vector<std::wstring> links;
    FindLinks(folder, L"", &links);
    std::vector<std::string> lines;
    int failures = 0;
    for (const std::wstring& link : links) {
        IShellLinkW* shellLink = nullptr;
        IPersistFile* file = nullptr;
        wchar_t target[MAX_PATH] = L"";
        // Each step needs the one before it, so the chain stops at the first failure. SLGP_RAWPATH
        // gives the path as stored, with environment variables left unexpanded.
        bool loaded =
            SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IShellLinkW, reinterpret_cast<void**>(&shellLink))) &&
            SUCCEEDED(
                shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load((folder + L"\\" + link).c_str(), STGM_READ)) &&
            SUCCEEDED(shellLink->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH));
        // Either pointer is still null if the chain stopped before setting it.
        if (file != nullptr)
            file->Release();
        if (shellLink != nullptr)
            shellLink->Release();
        if (!loaded)
            ++failures;
        // A folder as target counts as existing too.
        bool exists = loaded && GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES;
        lines.push_back(Utf8(link) + "|" + (loaded ? Utf8(target) : "(not loaded)") + "|" +
                        (exists ? "yes" : "no"));
    }
    // The search order depends on the file system; sorting makes the output comparable between
    // runs.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        printf("%s\n", line.c_str());
    // A missing target only shows as "no" in its line and is not a failure.
    return failures == 0 ? 0 : 1;
}
