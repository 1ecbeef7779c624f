// COM start-up and the shell link object: creation, interfaces, reference counts, and saving.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "posix/api/com.h"
#include "posix/api/multi_byte.h"
#include "posix/testing/test_hooks.h"
#include "tests/support/shell_link_reader.h"
#include "tests/support/test_machine.h"

namespace {

const IID kOtherInterface = {0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID kOtherClass = {0x00021400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Runs body on a thread of its own, where COM starts uninitialised.
template <typename Body> void OnNewThread(Body body) {
    std::thread(body).join();
}

void EnsureComOnThisThread() {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
}

IShellLinkA* NewLink() {
    IShellLinkA* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<LPVOID*>(&link)),
              S_OK);
    return link;
}

std::u16string Wide(const char* text) {
    WCHAR buffer[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, MAX_PATH);
    return buffer;
}

// Makes a link and saves it at path; gives the save's HRESULT.
HRESULT SaveLink(const char* path, const char* target, const char* description) {
    IShellLinkA* link = NewLink();
    if (link == nullptr)
        return E_FAIL;
    link->SetPath(target);
    link->SetDescription(description);
    IPersistFile* file = nullptr;
    EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    HRESULT result = file->Save(Wide(path).c_str(), TRUE);
    file->Release();
    link->Release();
    return result;
}

std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Com, StartsPerThreadAndCreatesOnlyTheShellLink) {
    OnNewThread([] {
        LPVOID object = &object;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   &object),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);

        struct Case {
            const char* name;
            const CLSID& clsid;
            bool outer;
            DWORD context;
            const IID& iid;
            HRESULT result;
        };
        IUnknown* outer = nullptr;
        const Case cases[] = {
            {"shell link", CLSID_ShellLink, false, CLSCTX_INPROC_SERVER, IID_IShellLinkA, S_OK},
            {"as persist file", CLSID_ShellLink, false, CLSCTX_INPROC_SERVER, IID_IPersistFile,
             S_OK},
            {"unknown class", kOtherClass, false, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
             REGDB_E_CLASSNOTREG},
            {"out of process only", CLSID_ShellLink, false, 0x4, IID_IShellLinkA,
             REGDB_E_CLASSNOTREG},
            {"aggregated", CLSID_ShellLink, true, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
             CLASS_E_NOAGGREGATION},
            {"unknown interface", CLSID_ShellLink, false, CLSCTX_INPROC_SERVER, kOtherInterface,
             E_NOINTERFACE},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            IUnknown* created = nullptr;
            LPUNKNOWN outerObject = c.outer ? reinterpret_cast<LPUNKNOWN>(&outer) : nullptr;
            EXPECT_EQ(CoCreateInstance(c.clsid, outerObject, c.context, c.iid,
                                       reinterpret_cast<LPVOID*>(&created)),
                      c.result);
            EXPECT_EQ(created != nullptr, c.result == S_OK);
            if (created != nullptr) {
                EXPECT_EQ(created->Release(), 0u);
            }
        }
    });
}

TEST(ShellLinkObject, AnswersItsInterfacesAndCountsReferences) {
    OnNewThread([] {
        EnsureComOnThisThread();
        IShellLinkA* link = NewLink();
        ASSERT_NE(link, nullptr);
        IUnknown* unknown = nullptr;
        IPersistFile* file = nullptr;
        IShellLinkA* again = nullptr;
        void* other = &other;
        EXPECT_EQ(link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
        EXPECT_EQ(file->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&again)), S_OK);
        EXPECT_EQ(link->QueryInterface(kOtherInterface, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(again, link) << "one object behind every interface";
        EXPECT_EQ(unknown, static_cast<IUnknown*>(link));
        EXPECT_EQ(link->AddRef(), 5u);
        // The object goes with its last reference, whichever interface holds it (the sanitizer
        // build sees a leak or a use after free).
        EXPECT_EQ(link->Release(), 4u);
        EXPECT_EQ(again->Release(), 3u);
        EXPECT_EQ(unknown->Release(), 2u);
        EXPECT_EQ(link->Release(), 1u);
        EXPECT_EQ(file->Release(), 0u);
    });
}

TEST(ShellLinkObject, SavesARealLinkOrAWindowsError) {
    TestMachine machine;
    OnNewThread([&] {
        EnsureComOnThisThread();
        std::filesystem::create_directories(machine.OnDriveC("links/Dir.lnk"));
        std::filesystem::create_directories(machine.OnDriveC("Trawlix"));
        std::ofstream(machine.OnDriveC("Trawlix/trawlix.exe")) << "MZ program";
        std::ofstream(machine.OnDriveC("links/OLD.LNK")) << "an old link";

        struct Case {
            const char* name;
            std::string path;
            HRESULT result;
            std::string hostFile; // where the link lands, under drive_c; empty when nowhere
        };
        std::string longName = std::string(246, 'n') + ".lnk";
        const Case cases[] = {
            {"new link", "C:\\links\\new.lnk", S_OK, "links/new.lnk"},
            {"old file of another case replaced", "C:\\Links\\old.lnk", S_OK, "links/OLD.LNK"},
            {"a name at the length limit", "C:\\links\\" + longName, S_OK, "links/" + longName},
            {"no such folder", "C:\\missing\\a.lnk", HRESULT(0x80070003), ""},
            {"a folder in the way", "C:\\links\\dir.lnk", E_ACCESSDENIED, ""},
            {"name Windows refuses", "C:\\links\\a?.lnk", HRESULT(0x8007007B), ""},
            {"unknown drive", "Q:\\a.lnk", HRESULT(0x80070003), ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(SaveLink(c.path.c_str(), "C:\\Trawlix\\Trawlix.exe", "Link to Trawlix"),
                      c.result);
            if (c.hostFile.empty())
                continue;
            ShellLinkView view;
            std::string what;
            ASSERT_TRUE(ReadShellLink(ReadFileBytes(machine.OnDriveC(c.hostFile)), &view, &what))
                << what;
            EXPECT_EQ(view.localBasePath, "C:\\Trawlix\\Trawlix.exe");
            EXPECT_EQ(view.name, u"Link to Trawlix");
            // Facts of the target as it was found, matched without regard to case.
            EXPECT_EQ(view.fileAttributes, unsigned(FILE_ATTRIBUTE_ARCHIVE));
            EXPECT_EQ(view.fileSize, 10u);
        }
        // Nothing half-written stays behind: no temporary file, the folder in the way untouched.
        EXPECT_EQ(Listing(machine.OnDriveC("links")),
                  (std::vector<std::string>{"Dir.lnk", "OLD.LNK", "new.lnk", longName}));
        EXPECT_TRUE(std::filesystem::is_directory(machine.OnDriveC("links/Dir.lnk")));
    });
}

TEST(ShellLinkObject, SavesAgainToTheRememberedFile) {
    TestMachine machine;
    OnNewThread([&] {
        EnsureComOnThisThread();
        IShellLinkA* link = NewLink();
        IPersistFile* file = nullptr;
        ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
        EXPECT_EQ(file->Save(nullptr, TRUE), E_INVALIDARG) << "no file to save to yet";
        link->SetPath("C:\\missing.exe");
        EXPECT_EQ(file->Save(Wide("C:\\first.lnk").c_str(), TRUE), S_OK);
        link->SetDescription("second");
        EXPECT_EQ(file->Save(nullptr, TRUE), S_OK);
        ShellLinkView view;
        std::string what;
        ASSERT_TRUE(ReadShellLink(ReadFileBytes(machine.OnDriveC("first.lnk")), &view, &what));
        EXPECT_EQ(view.name, u"second");
        EXPECT_EQ(view.fileAttributes, 0u) << "a missing target leaves the facts empty";
        file->Release();
        link->Release();
    });
}

TEST(ComFaults, InjectWhatTheRealObjectsNeverShow) {
    TestMachine machine;
    OnNewThread([] {
        ComFaultsForTesting faults;
        faults.initializeResult = E_UNEXPECTED;
        SetComFaultsForTesting(faults);
        EXPECT_EQ(CoInitialize(nullptr), E_UNEXPECTED);

        SetComFaultsForTesting(ComFaultsForTesting());
        EnsureComOnThisThread();
        faults = ComFaultsForTesting();
        faults.shellLinkClassMissing = true;
        SetComFaultsForTesting(faults);
        IShellLinkA* link = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<LPVOID*>(&link)),
                  REGDB_E_CLASSNOTREG);

        faults = ComFaultsForTesting();
        faults.persistFileMissing = true;
        SetComFaultsForTesting(faults);
        link = NewLink();
        IPersistFile* file = nullptr;
        EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)),
                  E_NOINTERFACE);
        EXPECT_EQ(link->Release(), 0u);

        faults = ComFaultsForTesting();
        faults.failingSave = 2;
        faults.failingSavePath = "Desktop";
        SetComFaultsForTesting(faults);
        EXPECT_EQ(SaveLink("C:\\one.lnk", "C:\\a.exe", "a"), S_OK);
        EXPECT_EQ(SaveLink("C:\\two.lnk", "C:\\a.exe", "a"), E_ACCESSDENIED);
        EXPECT_EQ(SaveLink("C:\\three.lnk", "C:\\a.exe", "a"), S_OK);
        EXPECT_EQ(SaveLink("C:\\Desktop.lnk", "C:\\a.exe", "a"), E_ACCESSDENIED);
        SetComFaultsForTesting(ComFaultsForTesting());
    });
    EXPECT_TRUE(std::filesystem::exists(machine.OnDriveC("one.lnk")));
    EXPECT_FALSE(std::filesystem::exists(machine.OnDriveC("two.lnk")));
    EXPECT_FALSE(std::filesystem::exists(machine.OnDriveC("Desktop.lnk")));
}

} // namespace
