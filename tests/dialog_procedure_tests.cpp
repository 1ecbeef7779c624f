// The dialog procedures over the real templates, answered through the dialog manager's keys and
// clicks as a user in the terminal gives them.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/windows_api.h"
#include "posix/testing/test_hooks.h"
#include "resources/resource_ids.h"
#include "setup/dialog_procedures.h"
#include "setup/setup_options.h"
#include "tests/support/desktop_sizes.h"
#include "tests/support/installer_run.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace {

struct TemplateDialog {
    int id;
    DLGPROC procedure;
    const char* title;
};

const TemplateDialog kTemplateDialogs[] = {
    {IDD_LICENSE, LicenseDialogProc, "End User License Agreement"},
    {IDD_OPTIONS, OptionsDialogProc, "Trawlix installation"},
    {IDD_HELP, OkCancelDialogProc, "Trawlix Installation Help"},
    {IDD_REPLACE, OkCancelDialogProc, "Destination already exists!"},
    {IDD_COMPLETE, OkCancelDialogProc, "Installation Complete"},
};

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '|' && c != '[' && c != ']') {
            word += c;
        } else if (!word.empty()) {
            size_t start = word.find_first_not_of("+-><");
            size_t end = word.find_last_not_of("+-><");
            if (start != std::string::npos)
                words.push_back(word.substr(start, end + 1 - start));
            word.clear();
        }
    }
    return words;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// What keeps the dialog from being seen whole on its desktop: the window off the desktop, a
// control outside the window or over another, a frame not clear of what it holds, a word of a
// text, a label or the caption missing from the screen; empty when it is whole.
std::string WhatIsNotWhole(TestDialog& dialog, const RECT& desktop) {
    std::string faults;
    RECT window{};
    GetWindowRect(dialog.window(), &window);
    if (!Inside(window, desktop))
        faults += "the window is not on the desktop; ";
    RECT client{window.left + 1, window.top + 1, window.right - 1, window.bottom - 1};
    std::vector<TestControl> controls = dialog.controls();
    std::vector<std::string> expected = Words(dialog.title());
    for (size_t i = 0; i < controls.size(); ++i) {
        const TestControl& a = controls[i];
        if (!Inside(a.rect, client))
            faults += "control " + std::to_string(i + 1) + " is outside the window; ";
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const TestControl& b = controls[j];
            if (!Overlap(a.rect, b.rect))
                continue;
            auto isFrame = [](const TestControl& c) {
                return c.className == "BUTTON" && (c.style & BS_TYPEMASK) == BS_GROUPBOX;
            };
            const TestControl* frame = isFrame(a) ? &a : isFrame(b) ? &b : nullptr;
            const TestControl& held = frame == &a ? b : a;
            RECT inner = frame != nullptr ? RECT{frame->rect.left + 1, frame->rect.top + 1,
                                                 frame->rect.right - 1, frame->rect.bottom - 1}
                                          : RECT{};
            if (frame == nullptr || !Inside(held.rect, inner))
                faults += "controls " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                          " overlap; ";
        }
        if (a.className != "EDIT" && a.text != "130")
            for (const std::string& word : Words(a.text))
                expected.push_back(word);
    }
    std::string screen;
    for (const std::string& line : dialog.screen())
        screen += line + "\n";
    std::vector<std::string> shown = Words(screen);
    for (const std::string& word : expected) {
        auto found = std::find(shown.begin(), shown.end(), word);
        if (found == shown.end()) {
            faults += "\"" + word + "\" is not on the screen; ";
        } else {
            shown.erase(found);
        }
    }
    return faults;
}

// The faults of each template dialog that is not whole on a desktop of cols x rows.
std::string DialogsNotWhole(int cols, int rows) {
    RECT desktop{0, 0, cols, rows};
    SetDesktopRectForTesting(&desktop);
    std::string faults;
    for (const TemplateDialog& d : kTemplateDialogs) {
        ScriptedUser user;
        user.Then(d.title, [&](TestDialog& dialog) {
            std::string seen = WhatIsNotWhole(dialog, desktop);
            if (!seen.empty())
                faults += std::string(d.title) + ": " + seen + "\n";
            dialog.Press(DialogKey::Escape);
        });
        user.Install();
        ShowDialog(d.id, d.procedure);
    }
    SetDesktopRectForTesting(nullptr);
    return faults;
}

// The character at a cell of a screen whose lines have their trailing blanks removed.
char CellOf(const std::vector<std::string>& screen, int row, int col) {
    if (row < 0 || row >= int(screen.size()) || col < 0 || col >= int(screen[size_t(row)].size()))
        return ' ';
    return screen[size_t(row)][size_t(col)];
}

class DialogProcedures : public ::testing::Test {
protected:
    void SetUp() override {
        moduleInstance = GetModuleHandleA(nullptr);
        setupOptions = SetupOptions{"", 1, 1, 1, 0};
        CopyPath(setupOptions.installDir, kDefaultInstallDir);
    }
    void TearDown() override { SetDesktopRectForTesting(nullptr); }
};

std::string LicenceResource() {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(IDR_LICENSE_TEXT), "BINTXT");
    if (found == nullptr)
        return std::string();
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(self, found)));
    return std::string(bytes, SizeofResource(self, found));
}

TEST_F(DialogProcedures, EveryDialogOpensCentredWithTheFocusOnItsDefaultButton) {
    struct Case {
        int id;
        DLGPROC procedure;
        const char* title;
        long width, height; // cells, frame included
        bool closeBox;
    } cases[] = {
        {IDD_LICENSE, LicenseDialogProc, "End User License Agreement", 86, 29, true},
        {IDD_OPTIONS, OptionsDialogProc, "Trawlix installation", 52, 23, false},
        {IDD_HELP, OkCancelDialogProc, "Trawlix Installation Help", 68, 30, false},
        {IDD_REPLACE, OkCancelDialogProc, "Destination already exists!", 54, 17, true},
        {IDD_COMPLETE, OkCancelDialogProc, "Installation Complete", 62, 12, false},
    };
    RECT desktop{0, 0, 120, 40};
    SetDesktopRectForTesting(&desktop);
    for (const Case& c : cases) {
        RECT rect{};
        std::string focusedText;
        bool hasCloseBox = false;
        ScriptedUser user;
        user.Then(c.title, [&](TestDialog& dialog) {
            GetWindowRect(dialog.window(), &rect);
            for (const TestControl& control : dialog.controls())
                if (control.focused)
                    focusedText = std::to_string(control.id);
            hasCloseBox = ScreenShows(dialog, "[X]");
            dialog.Press(DialogKey::Enter);
        });
        user.Install();
        EXPECT_EQ(ShowDialog(c.id, c.procedure), 1) << c.title;
        EXPECT_EQ(rect.right - rect.left, c.width) << c.title;
        EXPECT_EQ(rect.bottom - rect.top, c.height) << c.title;
        EXPECT_EQ(rect.left, (120 - c.width) / 2) << c.title;
        EXPECT_EQ(rect.top, (40 - c.height) / 2) << c.title;
        EXPECT_EQ(focusedText, "1") << c.title;
        EXPECT_EQ(hasCloseBox, c.closeBox) << c.title;
    }
}

// The dialogs are laid out smaller on a smaller terminal: whole on every size from the smallest
// supported one up, and below it clipped, never broken.
TEST_F(DialogProcedures, EveryDialogIsWholeDownToTheSmallestSupportedTerminal) {
    for (int cols = kSmallestWholeTerminal.cols; cols <= kRoomyTerminal.cols; ++cols)
        for (int rows = kSmallestWholeTerminal.rows; rows <= kRoomyTerminal.rows; ++rows)
            ASSERT_EQ(DialogsNotWhole(cols, rows), "") << cols << " x " << rows;
    const DesktopSize smaller[] = {{kSmallestWholeTerminal.cols - 1, kSmallestWholeTerminal.rows},
                                   {kSmallestWholeTerminal.cols, kSmallestWholeTerminal.rows - 1},
                                   {40, 12},
                                   {1, 1},
                                   {0, 0}};
    for (const DesktopSize& size : smaller)
        EXPECT_NE(DialogsNotWhole(size.cols, size.rows), "") << size.cols << " x " << size.rows;
}

TEST_F(DialogProcedures, CenterDialogOnAGivenDesktop) {
    struct Case {
        RECT desktop;
        int width, height;
        int x, y;
    } cases[] = {
        {{0, 0, 800, 600}, 301, 200, 249, 200}, {{0, 0, 800, 600}, 803, 200, -1, 200},
        {{0, 0, 800, 600}, 800, 601, 0, 0},     {{0, 0, 80, 24}, 86, 29, -3, -2},
        {{10, 4, 90, 28}, 20, 10, 30, 7},
    };
    for (const Case& c : cases) {
        SetDesktopRectForTesting(&c.desktop);
        RECT placed{};
        ScriptedUser user;
        user.Then("Installation Complete", [&](TestDialog& dialog) {
            MoveWindow(dialog.window(), 3, 3, c.width, c.height, TRUE);
            CenterDialog(dialog.window());
            GetWindowRect(dialog.window(), &placed);
            // A dialog that hangs off the desktop shows the part of it that is on the desktop.
            std::vector<std::string> clipped = dialog.screen();
            RECT alone{0, 0, c.width, c.height};
            SetDesktopRectForTesting(&alone);
            MoveWindow(dialog.window(), 0, 0, c.width, c.height, TRUE);
            std::vector<std::string> whole = dialog.screen();
            SetDesktopRectForTesting(&c.desktop);
            EXPECT_EQ(clipped.size(), size_t(c.desktop.bottom - c.desktop.top));
            for (int row = 0; row < int(clipped.size()); ++row)
                for (int col = 0; col < int(c.desktop.right - c.desktop.left); ++col)
                    ASSERT_EQ(CellOf(clipped, row, col),
                              CellOf(whole, row - int(placed.top), col - int(placed.left)))
                        << "row " << row << ", column " << col;
            dialog.Press(DialogKey::Escape);
        });
        user.Install();
        EXPECT_EQ(ShowDialog(IDD_COMPLETE, OkCancelDialogProc), 0);
        EXPECT_EQ(placed.left, c.x);
        EXPECT_EQ(placed.top, c.y);
        EXPECT_EQ(placed.right - placed.left, c.width);
        EXPECT_EQ(placed.bottom - placed.top, c.height);
    }
}

TEST_F(DialogProcedures, LicenceIsAcceptedOnlyByAccept) {
    auto tabTo = [](int tabs, DialogKey key) {
        return [tabs, key](TestDialog& dialog) {
            for (int i = 0; i < tabs; ++i)
                dialog.Press(DialogKey::Tab);
            dialog.Press(key);
        };
    };
    struct Case {
        const char* what;
        ScriptedUser::Step step;
        INT_PTR result;
    } cases[] = {
        {"Enter", Press(DialogKey::Enter), 1},
        {"Space on Accept", Press(DialogKey::Space), 1},
        {"Enter in the licence box", tabTo(2, DialogKey::Enter), 1},
        {"Enter on Cancel", tabTo(1, DialogKey::Enter), 0},
        {"Escape", Press(DialogKey::Escape), 0},
        {"Escape in the licence box", tabTo(2, DialogKey::Escape), 0},
        {"the close box's key", Press(DialogKey::Close), 0},
        {"a click on the close box", [](TestDialog& d) { d.ClickCloseBox(); }, 0},
        {"a click on Cancel", [](TestDialog& d) { d.ClickControl(IDCANCEL); }, 0},
        {"a click on Accept", [](TestDialog& d) { d.ClickControl(IDOK); }, 1},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        user.Then("End User License Agreement", c.step);
        user.Install();
        EXPECT_EQ(ShowDialog(IDD_LICENSE, LicenseDialogProc), c.result) << c.what;
    }
}

TEST_F(DialogProcedures, LicenceBoxHoldsTheWholeResourceAndScrollsToItsEnd) {
    std::string licence = LicenceResource();
    ASSERT_FALSE(licence.empty());
    std::string boxText;
    bool showsTitleLine = false, showsLastPage = false;
    ScriptedUser user;
    user.Then("End User License Agreement", [&](TestDialog& dialog) {
        boxText = ControlText(dialog, IDC_LICENSE_TEXT);
        // The title is wider than the box: its first words start the box's first row.
        std::string firstLine = licence.substr(0, licence.rfind(' ', 40));
        showsTitleLine = ScreenShows(dialog, firstLine);
        dialog.Press(DialogKey::Tab);
        dialog.Press(DialogKey::Tab);
        for (int i = 0; i < 40; ++i)
            dialog.Press(DialogKey::PageDown);
        // The last words of the text before its date line's trailing empty lines.
        size_t end = licence.find_last_not_of("\r\n");
        size_t start = licence.rfind('\n', end) + 1;
        std::string dateLine = licence.substr(start, end + 1 - start);
        showsLastPage = ScreenShows(dialog, dateLine.substr(dateLine.find_first_not_of('\t')));
        EXPECT_FALSE(ScreenShows(dialog, firstLine));
        dialog.Press(DialogKey::Enter);
    });
    user.Install();
    EXPECT_EQ(ShowDialog(IDD_LICENSE, LicenseDialogProc), 1);
    EXPECT_EQ(boxText, licence);
    EXPECT_TRUE(showsTitleLine);
    EXPECT_TRUE(showsLastPage);
}

TEST_F(DialogProcedures, OptionsInstallStoresTheBoxesAndAtMost259Characters) {
    std::string typed;
    for (int i = 0; i < 300; ++i)
        typed += char('A' + i % 26);
    int copied = 0;
    char read[MAX_PATH];
    ScriptedUser user;
    user.Then("Trawlix installation", [&](TestDialog& dialog) {
        EXPECT_EQ(ControlText(dialog, IDC_INSTALL_DIR), "C:\\Trawlix");
        EXPECT_TRUE(ControlChecked(dialog, IDC_START_MENU_SHORTCUT));
        EXPECT_TRUE(ControlChecked(dialog, IDC_DESKTOP_SHORTCUT));
        for (const TestControl& control : dialog.controls())
            if (control.id == IDC_PROGRAM_GROUP) {
                EXPECT_FALSE(control.enabled);
                EXPECT_FALSE(control.checked);
            }
        dialog.Press(DialogKey::Tab);
        dialog.Press(DialogKey::Tab);
        dialog.Press(DialogKey::Space); // Start Menu box
        dialog.Press(DialogKey::Tab);
        dialog.Press(DialogKey::Space); // Desktop box
        dialog.Press(DialogKey::Tab);
        dialog.Type(typed);
        EXPECT_EQ(ControlText(dialog, IDC_INSTALL_DIR), typed);
        copied = GetWindowTextA(GetDlgItem(dialog.window(), IDC_INSTALL_DIR), read, MAX_PATH);
        dialog.Press(DialogKey::Enter);
    });
    user.Install();
    EXPECT_EQ(ShowDialog(IDD_OPTIONS, OptionsDialogProc), 1);
    EXPECT_EQ(copied, 259);
    EXPECT_EQ(std::string(read), typed.substr(0, 259));
    EXPECT_EQ(std::string(setupOptions.installDir), typed.substr(0, 259));
    EXPECT_EQ(setupOptions.startMenuShortcut, 0);
    EXPECT_EQ(setupOptions.desktopShortcut, 0);
    EXPECT_EQ(setupOptions.programGroup, 1);
}

// The box holds characters; the installer gets them in the machine's code page (1252 here), '?'
// for one it lacks, and at most 259 bytes of it.
TEST_F(DialogProcedures, TheDirectoryBoxHandsBackTextInTheCodePage) {
    TestMachine machine;
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "\xC3\xBC";
    struct Case {
        std::string typed; // UTF-8
        std::string stored;
    } const cases[] = {
        {"C:\\Pr\xC3\xBC"
         "fung",
         "C:\\Pr\xFC"
         "fung"},
        {"C:\\Проверка", "C:\\????????"},
        {"\xE2\x82\xAC \xC5\xB8 \xE6\x97\xA5", "\x80 \x9F ?"},
        {umlauts, std::string(259, '\xFC')},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        user.Then("Trawlix installation", [&](TestDialog& dialog) {
            EXPECT_TRUE(TabTo(dialog, IDC_INSTALL_DIR));
            dialog.Type(c.typed);
            EXPECT_EQ(ControlText(dialog, IDC_INSTALL_DIR), c.typed);
            dialog.Press(DialogKey::Enter);
        });
        user.Install();
        EXPECT_EQ(ShowDialog(IDD_OPTIONS, OptionsDialogProc), 1);
        EXPECT_EQ(std::string(setupOptions.installDir), c.stored) << c.typed;
    }
}

TEST_F(DialogProcedures, OptionsCancelKeepsTheSettings) {
    for (DialogKey leave : {DialogKey::Escape, DialogKey::Enter}) {
        ScriptedUser user;
        user.Then("Trawlix installation", [&](TestDialog& dialog) {
            dialog.ClickControl(IDC_DESKTOP_SHORTCUT);
            EXPECT_TRUE(TabTo(dialog, IDC_INSTALL_DIR));
            dialog.Type("D:\\Elsewhere");
            if (leave == DialogKey::Enter)
                dialog.ClickControl(IDCANCEL);
            else
                dialog.Press(leave);
        });
        user.Install();
        EXPECT_EQ(ShowDialog(IDD_OPTIONS, OptionsDialogProc), 0);
        EXPECT_STREQ(setupOptions.installDir, "C:\\Trawlix");
        EXPECT_EQ(setupOptions.desktopShortcut, 1);
        EXPECT_EQ(setupOptions.startMenuShortcut, 1);
    }
}

TEST_F(DialogProcedures, HelpOpensOnTopAndLeavesTheOptionsAsTheyWere) {
    struct Case {
        const char* what;
        ScriptedUser::Step openHelp;
        ScriptedUser::Step closeHelp;
    } cases[] = {
        {"click Help, OK", [](TestDialog& d) { d.ClickControl(IDC_HELP_BUTTON); },
         Press(DialogKey::Enter)},
        {"Tab to Help and Space, Escape",
         [](TestDialog& d) {
             EXPECT_TRUE(TabTo(d, IDC_HELP_BUTTON));
             d.Press(DialogKey::Space);
         },
         Press(DialogKey::Escape)},
    };
    RECT desktop{0, 0, 100, 34};
    SetDesktopRectForTesting(&desktop);
    for (const Case& c : cases) {
        RECT helpRect{};
        bool optionsShownAgain = false, helpOnTop = false;
        std::string textAfter;
        bool tickedAfter = true, stillOpen = false;
        ScriptedUser user;
        user.Then("Trawlix installation",
                  [&](TestDialog& dialog) {
                      dialog.ClickControl(IDC_START_MENU_SHORTCUT);
                      c.openHelp(dialog);
                      stillOpen = !dialog.closed();
                      optionsShownAgain = ScreenShows(dialog, " Trawlix installation ") &&
                                          !ScreenShows(dialog, "Trawlix Installation Help");
                      textAfter = ControlText(dialog, IDC_INSTALL_DIR);
                      tickedAfter = ControlChecked(dialog, IDC_START_MENU_SHORTCUT);
                      dialog.Press(DialogKey::Escape);
                  })
            .Then("Trawlix Installation Help", [&](TestDialog& help) {
                GetWindowRect(help.window(), &helpRect);
                helpOnTop = ScreenShows(help, "Installing Trawlix is very simple.") &&
                            !ScreenShows(help, "Shortcuts to Trawlix");
                c.closeHelp(help);
            });
        user.Install();
        EXPECT_EQ(ShowDialog(IDD_OPTIONS, OptionsDialogProc), 0) << c.what;
        EXPECT_TRUE(user.finished()) << c.what;
        EXPECT_EQ(helpRect.left, (100 - 68) / 2) << c.what;
        EXPECT_EQ(helpRect.top, (34 - 30) / 2) << c.what;
        EXPECT_TRUE(helpOnTop) << c.what;
        EXPECT_TRUE(optionsShownAgain) << c.what;
        EXPECT_TRUE(stillOpen) << c.what;
        EXPECT_EQ(textAfter, "C:\\Trawlix") << c.what;
        EXPECT_FALSE(tickedAfter) << c.what;
    }
}

TEST_F(DialogProcedures, ReplaceAndCompleteGiveOneOnlyForTheirButton) {
    struct Case {
        int id;
        const char* title;
        ScriptedUser::Step step;
        INT_PTR result;
    } cases[] = {
        {IDD_REPLACE, "Destination already exists!", Press(DialogKey::Enter), 1},
        {IDD_REPLACE, "Destination already exists!", Press(DialogKey::Escape), 0},
        {IDD_REPLACE, "Destination already exists!", Press(DialogKey::Close), 0},
        {IDD_REPLACE, "Destination already exists!", [](TestDialog& d) { d.ClickCloseBox(); }, 0},
        {IDD_REPLACE, "Destination already exists!", [](TestDialog& d) { d.ClickControl(2); }, 0},
        {IDD_COMPLETE, "Installation Complete", Press(DialogKey::Enter), 1},
        {IDD_COMPLETE, "Installation Complete", Press(DialogKey::Escape), 0},
        // No close box: its key does nothing, and the driver leaves the dialog open.
        {IDD_COMPLETE, "Installation Complete", Press(DialogKey::Close), -1},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        user.Then(c.title, c.step);
        user.Install();
        EXPECT_EQ(ShowDialog(c.id, OkCancelDialogProc), c.result) << c.title;
    }
}

TEST_F(DialogProcedures, CallsOnWindowsThatAreGoneFailSafely) {
    HWND closed = nullptr;
    HWND closedBox = nullptr;
    char tiny[1] = {'x'};
    int tinyLength = -1;
    ScriptedUser user;
    user.Then("Trawlix installation", [&](TestDialog& dialog) {
        closed = dialog.window();
        closedBox = GetDlgItem(closed, IDC_INSTALL_DIR);
        tinyLength = GetWindowTextA(closedBox, tiny, 1);
        EXPECT_EQ(GetDlgItem(closed, 4242), nullptr);
        EXPECT_FALSE(SetDlgItemTextA(closed, 4242, "x"));
        EXPECT_EQ(IsDlgButtonChecked(closed, IDC_INSTALL_DIR), 0u);
        dialog.Press(DialogKey::Escape);
    });
    user.Install();
    ASSERT_EQ(ShowDialog(IDD_OPTIONS, OptionsDialogProc), 0);
    EXPECT_EQ(tinyLength, 0);
    EXPECT_EQ(tiny[0], '\0');

    char text[MAX_PATH] = "unchanged";
    RECT rect{1, 2, 3, 4};
    EXPECT_EQ(GetWindowTextA(closedBox, text, MAX_PATH), 0);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(GetWindowRect(closed, &rect));
    EXPECT_FALSE(MoveWindow(closed, 0, 0, 1, 1, TRUE));
    EXPECT_FALSE(EndDialog(closed, 1));
    EXPECT_FALSE(SetDlgItemTextA(closed, IDC_INSTALL_DIR, "x"));
    EXPECT_EQ(GetDlgItem(closed, IDC_INSTALL_DIR), nullptr);
    EXPECT_EQ(SendDlgItemMessageA(closed, IDC_DESKTOP_SHORTCUT, BM_SETCHECK, BST_CHECKED, 0), 0);
}

TEST_F(DialogProcedures, MissingTemplateGivesMinusOne) {
    ScriptedUser user;
    user.Install();
    EXPECT_EQ(ShowDialog(999, OkCancelDialogProc), -1);
    EXPECT_TRUE(user.seen().empty());
}

// A message naming a path longer than the terminal is wide breaks the path over lines instead of
// cutting it.
TEST(MessageBoxes, ShowALongPathWholeOnTheDefaultTerminal) {
    std::string path = "C:\\" + std::string(222, 'A') + "\\readme.txt";
    std::string message = "Error creating  " + path;
    RECT desktop{0, 0, kDefaultTerminal.cols, kDefaultTerminal.rows};
    SetDesktopRectForTesting(&desktop);
    std::string shown;
    RECT window{};
    ScriptedUser user;
    user.Then("Install error", [&](TestDialog& box) {
        GetWindowRect(box.window(), &window);
        for (const std::string& line : box.screen()) {
            size_t start = line.find_first_not_of(" |");
            size_t end = line.find_last_not_of(" |");
            if (start != std::string::npos)
                shown += line.substr(start, end + 1 - start) + " ";
        }
        box.Press(DialogKey::Enter);
    });
    user.Install();
    EXPECT_EQ(MessageBoxA(nullptr, message.c_str(), "Install error", MB_OK), IDOK);
    SetDesktopRectForTesting(nullptr);
    EXPECT_GE(window.left, 0);
    EXPECT_LE(window.right, kDefaultTerminal.cols);
    std::string joined;
    for (char c : shown)
        if (c != ' ')
            joined += c;
    EXPECT_NE(joined.find("Errorcreating" + path), std::string::npos) << shown;
}

TEST(MessageBoxes, GoToStderrAndToTheDriver) {
    TempDir prefix;
    RunResult withDriver = RunInChild(TRAWLIX_SAMPLE_INSTALLER, prefix.path(), [] {
        bool dialogSeen = false;
        ScriptedUser user;
        user.Then("Install error", [&](TestDialog& box) {
            if (box.isMessageBox() && ScreenShows(box, "first line") &&
                ScreenShows(box, "second line") && ScreenShows(box, "[>OK<]"))
                dialogSeen = true;
            box.Press(DialogKey::Enter);
        });
        user.Install();
        int answer = MessageBoxA(nullptr, "first line\nsecond line", "Install error", MB_OK);
        return answer == IDOK && dialogSeen ? 0 : 1;
    });
    EXPECT_EQ(withDriver.exitCode, 0);
    EXPECT_EQ(withDriver.messages, "Install error: first line\nsecond line\n");

    RunResult alone = RunInChild(TRAWLIX_SAMPLE_INSTALLER, prefix.path(), [] {
        return MessageBoxA(nullptr, "text", "Caption", MB_OK) == IDOK ? 0 : 1;
    });
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_EQ(alone.messages, "Caption: text\n");
}

} // namespace
