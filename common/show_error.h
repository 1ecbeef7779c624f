#pragma once

// A modal message box with no owner: the text, caption "Install error", OK only, no icon.
// Returns once the user has closed it. A silent run writes it to stderr instead; the log, when
// there is one, gets it either way.
void ShowError(const char* text);
