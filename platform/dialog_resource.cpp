/*
 * Gives no dialog spec for any name, whether or not the resource is found.
 */
#include "platform/dialog_resource.h"

#include "platform/module.h"

std::optional<DialogSpec> LoadDialogSpec(HINSTANCE instance, LPCSTR name) {
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    if (found == nullptr)
        return std::nullopt;
    return std::nullopt;
}
