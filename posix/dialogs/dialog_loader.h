// Dialog templates from the executable's resources, as the dialog model takes them.
#pragma once

#include "posix/internal_header.h"

#include <optional>

#include "posix/dialogs/dialog_model.h"

// The dialog template `name` of module instance; nothing when it is missing or malformed.
std::optional<DialogLayout> LoadDialogLayout(HINSTANCE instance, LPCSTR name);
