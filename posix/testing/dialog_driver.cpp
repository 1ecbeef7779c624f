// The test dialog driver: a user's hand on every dialog and message box the platform shows, in
// place of the terminal.
#include <functional>
#include <string>
#include <vector>

#include "posix/dialogs/dialog_hooks.h"
#include "posix/testing/test_hooks.h"
#include "posix/text/utf16.h"

namespace {

std::function<void(TestDialog&)> testDriver;
RECT desktopRect;

class DrivenDialog : public TestDialog {
public:
    explicit DrivenDialog(OpenDialog& dialog) : dialog_(dialog) {}

    HWND window() const override { return HandleOf(&dialog_); }
    std::string title() const override { return CharsToUtf8(dialog_.model.title()); }
    bool isMessageBox() const override { return dialog_.messageBox; }
    bool closed() const override { return dialog_.model.ended(); }
    std::vector<TestControl> controls() const override {
        std::vector<TestControl> seen;
        const DialogModel& model = dialog_.model;
        for (size_t i = 0; i < model.controls().size(); ++i) {
            const Control& c = model.controls()[i];
            RECT r = model.ScreenRect(c);
            seen.push_back(TestControl{c.id, c.className, c.style, CharsToUtf8(c.text), c.checked,
                                       c.enabled(), int(i) == model.focus(), r});
        }
        return seen;
    }
    std::vector<std::string> screen() const override { return Compose().Lines(); }

    void Press(DialogKey key) override { Deliver(dialog_, Input{key}); }
    void Type(const std::string& text) override {
        for (char32_t c : Utf8ToChars(text)) {
            Input input{c == U' ' ? InputKind::Space : InputKind::Character};
            input.character = c;
            Deliver(dialog_, input);
        }
    }
    void Click(int row, int col) override {
        Deliver(dialog_, Input{InputKind::Click, 0, row, col});
    }
    void ClickControl(int id) override {
        for (const TestControl& control : controls())
            if (control.id == id) {
                Click(int(control.rect.top), int(control.rect.left) + 1);
                return;
            }
    }
    void ClickCloseBox() override {
        RECT w = dialog_.model.windowRect();
        Click(int(w.top), int(w.right) - 3);
    }
    void Wheel(int row, int col, bool down) override {
        Deliver(dialog_, Input{down ? InputKind::WheelDown : InputKind::WheelUp, 0, row, col});
    }

private:
    OpenDialog& dialog_;
};

void Drive(OpenDialog& dialog) {
    DrivenDialog driven(dialog);
    // A copy, as the driver may set another (or none) while it runs.
    std::function<void(TestDialog&)> driver = testDriver;
    if (driver)
        driver(driven);
}

} // namespace

void SetDialogDriverForTesting(std::function<void(TestDialog&)> driver) {
    testDriver = std::move(driver);
    dialogStandIn = testDriver ? Drive : nullptr;
}

void SetDesktopRectForTesting(const RECT* rect) {
    if (rect != nullptr)
        desktopRect = *rect;
    desktopStandIn = rect != nullptr ? &desktopRect : nullptr;
}
