#pragma once

// A modal message box with no owner: the text, caption "Install error", OK only, no icon.
// Returns once the user has closed it.
void ShowError(const char* text);
