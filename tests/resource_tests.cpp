// The installer's own resources as the program reads them back, and the readers' handling of
// damaged input.
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/windows_api.h"
#include "posix/dialogs/dialog_template.h"
#include "posix/process/resource_file.h"
#include "resources/window_styles.h"
#include "resources/resource_ids.h"
#include "tests/dialog_tables.h"

namespace {

std::string ResourceBytes(LPCSTR name, LPCSTR type) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, name, type);
    if (found == nullptr)
        return std::string();
    HGLOBAL loaded = LoadResource(module, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    return std::string(bytes, SizeofResource(module, found));
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A tab fills up to the next multiple of 8, as the terminal and the edit box both show it.
size_t Columns(const std::string& line) {
    size_t columns = 0;
    for (char c : line)
        columns = c == '\t' ? (columns / 8 + 1) * 8 : columns + 1;
    return columns;
}

bool IsCapitals(const std::string& text) {
    bool letters = false;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            return false;
        letters = letters || (c >= 'A' && c <= 'Z');
    }
    return letters;
}

TEST(LicenceText, HasTheFormTheLicenceBoxExpects) {
    std::string text = ResourceBytes(MAKEINTRESOURCEA(IDR_LICENSE_TEXT), "BINTXT");
    ASSERT_EQ(text.size(), 8103u);
    for (unsigned char c : text)
        ASSERT_TRUE(c != 0 && c < 0x80) << "byte " << int(c);
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines = SplitCrLf(text);
    ASSERT_EQ(lines.size(), 147u);
    // The title is the one line of 84 characters; every other line fits the licence box of an
    // 80-column terminal and of the Windows build without wrapping.
    EXPECT_EQ(lines[0].size(), 84u);
    EXPECT_TRUE(IsCapitals(lines[0])) << lines[0];
    size_t tabs = 0, indented = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare CR or LF in: " << line;
        EXPECT_LE(Columns(line), 68u) << "line " << i + 1 << ": " << line;
        tabs += line.find('\t') != std::string::npos;
        indented += line.rfind('\t', 0) == 0;
    }
    EXPECT_GT(tabs, 11u);
    EXPECT_GT(indented, 0u) << "no line indented by a tab";

    std::vector<int> sections;
    for (const std::string& line : lines) {
        size_t dot = line.find(".\t");
        if (dot == 0 || dot == std::string::npos || line.find_first_not_of("0123456789") != dot)
            continue;
        sections.push_back(std::stoi(line.substr(0, dot)));
        EXPECT_TRUE(IsCapitals(line.substr(dot + 2))) << line;
    }
    EXPECT_EQ(sections, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    for (size_t i = lines.size() - 6; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "") << "line " << i + 1;
    EXPECT_EQ(lines[lines.size() - 7].rfind("Dated", 0), 0u)
        << "no date line before the six empty lines";

    // The product installs the same words, without the empty lines that pad the box's end.
    std::ifstream installed(std::string(TRAWLIX_SAMPLE_DIR) + "/license.txt", std::ios::binary);
    std::string member((std::istreambuf_iterator<char>(installed)),
                       std::istreambuf_iterator<char>());
    EXPECT_EQ(member, text.substr(0, text.size() - 12));
}

TEST(ResourceLookup, NamesAndTypesMatchAsOnWindows) {
    struct Case {
        const char* what;
        LPCSTR name;
        LPCSTR type;
        bool found;
        DWORD error;
    } cases[] = {
        {"type name in other case", MAKEINTRESOURCEA(144), "bintxt", true, 0},
        {"id written as #number", "#144", "BINTXT", true, 0},
        {"dialog by ordinal type", MAKEINTRESOURCEA(IDD_LICENSE), RT_DIALOG, true, 0},
        {"type given as #number", MAKEINTRESOURCEA(IDD_OPTIONS), "#5", true, 0},
        {"name as string where only an id exists", "BINTXT", "BINTXT", false,
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"prefix of the type name", MAKEINTRESOURCEA(144), "BINTX", false,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"longer type name", MAKEINTRESOURCEA(144), "BINTXTX", false,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"missing dialog id", MAKEINTRESOURCEA(130), RT_DIALOG, false,
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"# with no digits", "#", "BINTXT", false, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"# with trailing junk", "#144x", "BINTXT", false, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        HRSRC found = FindResourceA(nullptr, c.name, c.type);
        EXPECT_EQ(found != nullptr, c.found) << c.what;
        if (!c.found) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(uintptr_t(0x1234)), MAKEINTRESOURCEA(144),
                            "BINTXT"),
              nullptr);
}

// The icon group's directory, then the one image it names.
TEST(InstallerIcon, IsOneImageOf32By32In16Colours) {
    std::string group = ResourceBytes(MAKEINTRESOURCEA(IDI_INSTALLER), RT_GROUP_ICON);
    ASSERT_EQ(group.size(), 6u + 14u);
    auto word = [](const std::string& s, size_t at) {
        return unsigned(BYTE(s[at])) | unsigned(BYTE(s[at + 1])) << 8;
    };
    EXPECT_EQ(word(group, 0), 0u);
    EXPECT_EQ(word(group, 2), 1u);
    ASSERT_EQ(word(group, 4), 1u);
    EXPECT_EQ(BYTE(group[6]), 32);
    EXPECT_EQ(BYTE(group[7]), 32);
    EXPECT_EQ(BYTE(group[8]), 16);
    EXPECT_EQ(word(group, 12), 4u);

    std::string image = ResourceBytes(MAKEINTRESOURCEA(word(group, 18)), RT_ICON);
    ASSERT_EQ(image.size(), word(group, 14) | size_t(word(group, 16)) << 16);
    ASSERT_GE(image.size(), 40u);
    EXPECT_EQ(word(image, 4), 32u); // width
    EXPECT_EQ(word(image, 8), 64u); // height: the colour bitmap and its mask
    EXPECT_EQ(word(image, 14), 4u); // bits per pixel
    EXPECT_EQ(image.size(), 40u + 16 * 4 + 32 * 16 + 32 * 4);

    int groups = 0;
    for (const ResourceEntry& entry : EmbeddedResources())
        groups += entry.type.isId && entry.type.id == 14;
    EXPECT_EQ(groups, 1);
}

// Every resource is stored under English (United States).
TEST(ResourceFile, EveryResourceIsInLanguage1033) {
    ASSERT_FALSE(EmbeddedResources().empty());
    for (const ResourceEntry& entry : EmbeddedResources())
        EXPECT_EQ(entry.language, 1033) << "type " << entry.type.id << " name " << entry.name.id;
}

// A .res file of one record, laid out by hand so each field can be damaged on its own.
std::vector<BYTE> OneRecordFile(const std::u16string& typeName, WORD nameId,
                                const std::string& data) {
    std::vector<BYTE> header;
    auto word = [&](WORD w) {
        header.push_back(BYTE(w));
        header.push_back(BYTE(w >> 8));
    };
    auto dword = [&](DWORD d) {
        word(WORD(d));
        word(WORD(d >> 16));
    };
    dword(DWORD(data.size()));
    dword(0); // header size, set below
    for (char16_t c : typeName)
        word(c);
    word(0);
    word(0xFFFF);
    word(nameId);
    while (header.size() % 4 != 0)
        header.push_back(0);
    dword(0);
    word(0x1030);
    word(1033);
    dword(0);
    dword(0);
    DWORD headerSize = DWORD(header.size());
    memcpy(&header[4], &headerSize, 4);
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

TEST(ResourceFile, ReadsAHandMadeRecord) {
    std::vector<BYTE> file = OneRecordFile(u"TXT", 7, "hello");
    std::vector<ResourceEntry> entries;
    ASSERT_TRUE(ParseResourceFile(file.data(), file.size(), &entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type.name, u"TXT");
    EXPECT_TRUE(entries[0].name.isId);
    EXPECT_EQ(entries[0].name.id, 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[0].data), entries[0].size),
              "hello");
    EXPECT_NE(FindResourceEntry(entries, "txt", MAKEINTRESOURCEA(7)), nullptr);
}

TEST(ResourceFile, RejectsDamagedFilesWhole) {
    std::vector<BYTE> good = OneRecordFile(u"TXT", 7, "hello");
    std::vector<BYTE> twoRecords = good;
    twoRecords.resize((twoRecords.size() + 3) & ~size_t(3));
    twoRecords.insert(twoRecords.end(), good.begin(), good.end());

    struct Case {
        const char* what;
        std::vector<BYTE> file;
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t(3), size_t(8), size_t(20), good.size() - 1})
        cases.push_back({"cut short", std::vector<BYTE>(good.begin(), good.begin() + cut)});
    std::vector<BYTE> hugeData = good;
    hugeData[3] = 0x7F;
    cases.push_back({"data size past the end", hugeData});
    std::vector<BYTE> tinyHeader = good;
    tinyHeader[4] = 12;
    cases.push_back({"header too small for its fields", tinyHeader});
    std::vector<BYTE> hugeHeader = good;
    hugeHeader[6] = 0x10;
    cases.push_back({"header size past the end", hugeHeader});
    // A type string that runs to the end of its header without a terminator.
    std::vector<BYTE> unterminated = OneRecordFile(std::u16string(12, u'A'), 7, "");
    DWORD typeOnly = 8 + 24;
    memcpy(&unterminated[4], &typeOnly, 4);
    unterminated.resize(typeOnly);
    cases.push_back({"type string without terminator", unterminated});
    std::vector<BYTE> secondCut(twoRecords.begin(), twoRecords.end() - 2);
    cases.push_back({"second record cut short", secondCut});

    for (const Case& c : cases) {
        std::vector<ResourceEntry> entries(1);
        EXPECT_FALSE(ParseResourceFile(c.file.data(), c.file.size(), &entries)) << c.what;
        EXPECT_TRUE(entries.empty()) << c.what;
    }
    std::vector<ResourceEntry> entries;
    EXPECT_TRUE(ParseResourceFile(twoRecords.data(), twoRecords.size(), &entries));
    EXPECT_EQ(entries.size(), 2u);
}

TEST(DialogTemplates, MatchTheInstallersDialogs) {
    int templates = 0;
    for (const ResourceEntry& entry : EmbeddedResources())
        templates += entry.type.isId && entry.type.id == 5;
    EXPECT_EQ(templates, 5);

    for (const ExpectedDialog& want : ExpectedDialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(want.id));
        std::string bytes = ResourceBytes(MAKEINTRESOURCEA(want.id), RT_DIALOG);
        DialogTemplate got;
        ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), &got));
        EXPECT_FALSE(got.extended);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.x, 0);
        EXPECT_EQ(got.y, 0);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.title, want.title);
        EXPECT_FALSE(got.menu.isId);
        EXPECT_EQ(got.menu.name, "");
        EXPECT_FALSE(got.windowClass.isId);
        EXPECT_EQ(got.windowClass.name, "");
        EXPECT_TRUE(got.hasFont);
        EXPECT_EQ(got.pointSize, 8);
        EXPECT_EQ(got.fontName, "MS Sans Serif");
        ASSERT_EQ(got.controls.size(), want.controls.size());
        for (size_t i = 0; i < want.controls.size(); ++i) {
            SCOPED_TRACE("control #" + std::to_string(i + 1));
            const DialogControl& control = got.controls[i];
            const ExpectedControl& c = want.controls[i];
            EXPECT_EQ(control.id, DWORD(WORD(c.id)));
            EXPECT_TRUE(control.windowClass.isId);
            EXPECT_EQ(control.windowClass.id, c.atom);
            EXPECT_EQ(control.style, c.style);
            EXPECT_EQ(control.exStyle, 0u);
            if (c.text == nullptr) {
                EXPECT_TRUE(control.text.isId);
                EXPECT_EQ(control.text.id, IDI_INSTALLER);
            } else {
                EXPECT_FALSE(control.text.isId);
                EXPECT_EQ(control.text.name, c.text);
            }
            EXPECT_EQ(control.x, c.x);
            EXPECT_EQ(control.y, c.y);
            EXPECT_EQ(control.cx, c.cx);
            EXPECT_EQ(control.cy, c.cy);
            EXPECT_TRUE(control.creationData.empty());
        }
    }
}

TEST(DialogTemplateParser, RejectsEveryTruncationOfARealTemplate) {
    std::string bytes = ResourceBytes(MAKEINTRESOURCEA(IDD_OPTIONS), RT_DIALOG);
    ASSERT_FALSE(bytes.empty());
    DialogTemplate untouched;
    untouched.title = "untouched";
    for (size_t size = 0; size < bytes.size(); ++size) {
        // A copy of just `size` bytes, so that reading one byte more is a fault ASan reports.
        std::vector<char> prefix(bytes.begin(), bytes.begin() + size);
        DialogTemplate result = untouched;
        EXPECT_FALSE(ParseDialogTemplate(prefix.data(), size, &result)) << size << " bytes";
        EXPECT_EQ(result.title, "untouched");
    }
}

// DLGTEMPLATEEX with a 32-bit control id, font weight, creation data and a class given by name.
TEST(DialogTemplateParser, ReadsTheExtendedLayout) {
    std::vector<BYTE> t;
    auto word = [&](WORD w) {
        t.push_back(BYTE(w));
        t.push_back(BYTE(w >> 8));
    };
    auto dword = [&](DWORD d) {
        word(WORD(d));
        word(WORD(d >> 16));
    };
    auto text = [&](const char* s) {
        for (; *s; ++s)
            word(BYTE(*s));
        word(0);
    };
    word(1);
    word(0xFFFF);
    dword(0);                     // help id
    dword(0x200);                 // extended style
    dword(WS_POPUP | DS_SETFONT); // style
    word(1);                      // controls
    for (short v : {10, 20, 100, 50})
        word(WORD(v));
    word(0);     // no menu
    word(0);     // no class
    text("Ext"); // title
    word(9);     // point size
    word(700);   // weight
    t.push_back(1);
    t.push_back(0);
    text("Tahoma");
    while (t.size() % 4 != 0)
        t.push_back(0);
    dword(0);
    dword(0);
    dword(WS_CHILD | WS_VISIBLE);
    for (short v : {-1, 2, 30, 40})
        word(WORD(v));
    dword(70000);
    text("MyClass");
    word(0xFFFF);
    word(42);
    word(2);
    t.push_back(0xAB);
    t.push_back(0xCD);

    DialogTemplate got;
    ASSERT_TRUE(ParseDialogTemplate(t.data(), t.size(), &got));
    EXPECT_TRUE(got.extended);
    EXPECT_EQ(got.exStyle, 0x200u);
    EXPECT_EQ(got.style, DWORD(WS_POPUP | DS_SETFONT));
    EXPECT_EQ(got.cx, 100);
    EXPECT_EQ(got.title, "Ext");
    EXPECT_EQ(got.pointSize, 9);
    EXPECT_EQ(got.fontWeight, 700);
    EXPECT_EQ(got.fontItalic, 1);
    EXPECT_EQ(got.fontName, "Tahoma");
    ASSERT_EQ(got.controls.size(), 1u);
    EXPECT_EQ(got.controls[0].x, -1);
    EXPECT_EQ(got.controls[0].id, 70000u);
    EXPECT_EQ(got.controls[0].windowClass.name, "MyClass");
    EXPECT_TRUE(got.controls[0].text.isId);
    EXPECT_EQ(got.controls[0].text.id, 42);
    EXPECT_EQ(got.controls[0].creationData, std::vector<BYTE>({0xAB, 0xCD}));

    t.pop_back();
    EXPECT_FALSE(ParseDialogTemplate(t.data(), t.size(), &got));
}

} // namespace
