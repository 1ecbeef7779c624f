// A user for the dialog test driver: one step per dialog, in the order the dialogs appear
// (a dialog nested inside another's step takes the next step). Records every title it saw.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "posix/testing/test_hooks.h"

class ScriptedUser {
public:
    using Step = std::function<void(TestDialog&)>;

    ScriptedUser& Then(std::string title, Step step);
    // Accepts the licence, the options as offered and the completion dialog, as a hurried user
    // does.
    ScriptedUser& AcceptingEveryDefault();
    // Installs this user as the dialog driver until the object goes.
    void Install();
    ~ScriptedUser();

    const std::vector<std::string>& seen() const { return seen_; }
    bool finished() const { return next_ == steps_.size(); }

private:
    void Handle(TestDialog& dialog);

    std::vector<std::pair<std::string, Step>> steps_;
    size_t next_ = 0;
    std::vector<std::string> seen_;
    bool installed_ = false;
};

// Common steps.
ScriptedUser::Step Press(DialogKey key);
ScriptedUser::Step Leave(); // does nothing: the dialog is left open
// Tabs until control id has the focus, as a user would; false when it never gets it.
bool TabTo(TestDialog& dialog, int id);
std::string ControlText(const TestDialog& dialog, int id);
bool ControlChecked(const TestDialog& dialog, int id);
bool ScreenShows(const TestDialog& dialog, const std::string& text);
