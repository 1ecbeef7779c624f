/*
 * Implements the shell link as a COM object with two interfaces over one set of fields. SetPath
 * and SetDescription fill the fields, or Load takes the target from a link file; Save encodes
 * them, replaces the file and then has the desktop entries written. The path of the current file
 * links Load and Save, so that a later Save can go without a name.
 */
#include "posix/shell/shell_link.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "posix/shell/com_faults.h"
#include "posix/files/file_replace.h"
#include "posix/files/file_time.h"
#include "posix/shell/desktop_entries.h"
#include "posix/shell/shell_link_file.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"
#include "posix/files/windows_path.h"

namespace {

// Both interfaces share one reference count, a plain integer, so threads must not use the same
// link at once.
class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        // IUnknown is answered with the same base each time, because COM compares those pointers
        // to tell whether two interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IShellLinkA) {
            *object = static_cast<IShellLinkA*>(this);
        } else if (riid == IID_IPersistFile && !PersistFileWithheld()) {
            *object = static_cast<IPersistFile*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    UINT AddRef() override { return ++references_; }

    UINT Release() override {
        // The count is copied because the member is gone once the object has deleted itself.
        UINT left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetPath(LPSTR file, int size, WIN32_FIND_DATAA* data, DWORD) override {
        if (file == nullptr || size <= 0)
            return E_INVALIDARG;
        if (data != nullptr)
            memset(data, 0, sizeof *data);
        // One place is kept for the terminator: with size 5, C:\a.txt comes back as C:\a. A
        // shortened path still returns S_OK; S_FALSE means that no target is set.
        size_t length = fields_.target.size() < size_t(size) ? fields_.target.size() : size - 1;
        memcpy(file, fields_.target.data(), length);
        file[length] = '\0';
        return fields_.target.empty() ? S_FALSE : S_OK;
    }

    HRESULT SetPath(LPCSTR file) override {
        // MAX_PATH counts the terminator, so the longest path taken has 259 characters.
        if (file == nullptr || strlen(file) >= MAX_PATH)
            return E_INVALIDARG;
        fields_.target = file;
        fields_.wideTarget = CharsToUtf16(AnsiToChars(fields_.target));
        // Cleared first, so that a target that can't be found doesn't keep the details of the one
        // before.
        fields_.fileAttributes = 0;
        fields_.creationTime = fields_.accessTime = fields_.writeTime = 0;
        fields_.fileSize = 0;
        // As on Windows, the link records what the target was when it was set.
        std::string host;
        DWORD error = ERROR_SUCCESS;
        struct stat info;
        // A target that can't be mapped or doesn't exist is no error: the link is set all the
        // same, with these details left at zero.
        if (MapWindowsPath(file, &host, &error) && stat(host.c_str(), &info) == 0) {
            fields_.fileAttributes =
                S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
            // stat gives no creation time, so the time of the last write stands in for it.
            fields_.creationTime = FileTimeOf(info.st_mtim);
            fields_.accessTime = FileTimeOf(info.st_atim);
            fields_.writeTime = FileTimeOf(info.st_mtim);
            // Only the low 32 bits are kept: a file of 5 GiB is recorded as 1 GiB.
            fields_.fileSize = S_ISDIR(info.st_mode) ? 0 : uint32_t(uint64_t(info.st_size));
        }
        return S_OK;
    }

    HRESULT SetDescription(LPCSTR name) override {
        if (name == nullptr)
            return E_INVALIDARG;
        fields_.description = CharsToUtf16(AnsiToChars(name, strlen(name)));
        return S_OK;
    }

    HRESULT Load(LPCOLESTR fileName, DWORD) override {
        std::string path;
        if (fileName == nullptr ||
            !Utf16ToUtf8(fileName, std::char_traits<char16_t>::length(fileName), true, &path))
            return E_INVALIDARG;
        std::string host;
        DWORD error = ERROR_SUCCESS;
        if (!MapUtf8WindowsPath(path, &host, &error))
            return HRESULT_FROM_WIN32(error);
        FILE* file = fopen(host.c_str(), "rb");
        if (file == nullptr)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        std::vector<uint8_t> bytes;
        uint8_t block[4096];
        size_t got;
        // A link file is a few hundred bytes; anything far larger is none of ours.
        while ((got = fread(block, 1, sizeof block, file)) > 0 && bytes.size() < (1u << 20))
            bytes.insert(bytes.end(), block, block + got);
        fclose(file);
        std::string target;
        if (!DecodeShellLinkTarget(bytes, &target))
            return E_FAIL;
        // Reached only once decoding has succeeded, so a failed Load leaves the link as it was.
        // Only the target comes from the file; the description and the target's details return to
        // their defaults.
        fields_ = ShellLinkFields();
        fields_.target = target;
        fields_.wideTarget = CharsToUtf16(AnsiToChars(target));
        currentFile_ = path;
        return S_OK;
    }

    HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
        std::string path;
        // No name means the file last loaded or remembered; with neither, the path is empty and
        // the call is refused below.
        if (fileName == nullptr)
            path = currentFile_;
        else if (!Utf16ToUtf8(fileName, std::char_traits<char16_t>::length(fileName), true, &path))
            return E_INVALIDARG;
        if (path.empty())
            return E_INVALIDARG;
        HRESULT injected = InjectedSaveResult(path);
        if (FAILED(injected))
            return injected;

        std::string host;
        DWORD error = ERROR_SUCCESS;
        if (!MapUtf8WindowsPath(path, &host, &error))
            return HRESULT_FROM_WIN32(error);
        std::vector<uint8_t> bytes;
        // Encoding is finished in memory before the file is touched, so a failure here leaves an
        // existing link file as it was.
        if (!EncodeShellLink(fields_, &bytes))
            return E_INVALIDARG;
        error = ReplaceFileContents(host, bytes.data(), bytes.size());
        if (error != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(error);
        // Where Wine's shell has its menu builder make the link's entries on the Linux desktop.
        WriteLinkDesktopEntries(path, fields_.target, fields_.description);
        // Set only after the file is written; a save without remember leaves the current file
        // unchanged.
        if (remember)
            currentFile_ = path;
        return S_OK;
    }

private:
    // Private, so that outside code can end the object's life only through Release.
    ~ShellLink() = default;

    // Starts at the creator's own reference, which CreateShellLink gives up.
    UINT references_ = 1;
    ShellLinkFields fields_;
    // A Windows path in UTF-8, mapped to a host path afresh at each save.
    std::string currentFile_;
};

} // namespace

HRESULT CreateShellLink(REFIID iid, LPVOID* object) {
    ShellLink* link = new ShellLink;
    HRESULT result = link->QueryInterface(iid, object);
    // Drops the creator's reference: after a successful query the caller's one remains, and after
    // a failed one this deletes the link.
    link->Release();
    return result;
}
