#include "tests/support/scripted_user.h"

ScriptedUser& ScriptedUser::Then(std::string title, Step step) {
    steps_.emplace_back(std::move(title), std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::AcceptingEveryDefault() {
    return Then("End User License Agreement", Press(DialogKey::Enter))
        .Then("Trawlix installation", Press(DialogKey::Enter))
        .Then("Installation Complete", Press(DialogKey::Enter));
}

void ScriptedUser::Install() {
    SetDialogDriverForTesting([this](TestDialog& dialog) { Handle(dialog); });
    installed_ = true;
}

ScriptedUser::~ScriptedUser() {
    if (installed_)
        SetDialogDriverForTesting(nullptr);
}

// A dialog that the script doesn't expect is left open, so its caller sees a dialog that was
// never answered.
void ScriptedUser::Handle(TestDialog& dialog) {
    seen_.push_back(dialog.title());
    if (next_ >= steps_.size() || steps_[next_].first != dialog.title())
        return;
    Step step = steps_[next_++].second;
    step(dialog);
}

ScriptedUser::Step Press(DialogKey key) {
    return [key](TestDialog& dialog) { dialog.Press(key); };
}

ScriptedUser::Step Leave() {
    return [](TestDialog&) {};
}

std::string ControlText(const TestDialog& dialog, int id) {
    for (const TestControl& control : dialog.controls())
        if (control.id == id)
            return control.text;
    return "<no control " + std::to_string(id) + ">";
}

bool ControlChecked(const TestDialog& dialog, int id) {
    for (const TestControl& control : dialog.controls())
        if (control.id == id)
            return control.checked;
    return false;
}

bool ScreenShows(const TestDialog& dialog, const std::string& text) {
    for (const std::string& line : dialog.screen())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool TabTo(TestDialog& dialog, int id) {
    for (size_t tabs = 0; tabs <= dialog.controls().size(); ++tabs) {
        for (const TestControl& control : dialog.controls())
            if (control.focused && control.id == id)
                return true;
        dialog.Press(DialogKey::Tab);
    }
    return false;
}
