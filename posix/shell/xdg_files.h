// The user's XDG folders and the files written in them. Every file below the base folders is
// written to a temporary file beside its name and renamed to it, never through a link; a folder
// made below them is a real folder, never a link to one.
#pragma once

#include "posix/internal_header.h"

#include <stddef.h>
#include <sys/types.h>

#include <string>

struct XdgPlaces {
    std::string dataHome; // $XDG_DATA_HOME, else ~/.local/share
    std::string menus;    // $XDG_CONFIG_HOME/menus/applications-merged, else under ~/.config
};

// Whether a graphical session runs: any of DISPLAY, WAYLAND_DISPLAY or XDG_CURRENT_DESKTOP set.
bool GraphicalSession();

// The XDG base folders; a relative setting, which the XDG base-directory rules do not allow, gives
// way to the default under the home. False without an absolute home to find the defaults from.
bool FindXdgPlaces(XdgPlaces* places);

// A whole small file, never through a link; false when it is missing, a link, no regular file or
// larger than limit.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* text);

// Makes the folders from base down to dir; base itself, the user's own setting, is made as it is
// named, and each folder below it must be a real folder.
bool MakeFoldersBelow(const std::string& base, const std::string& dir);

// Writes a new file that takes the name only while no other file has it.
bool PlaceNewFile(const std::string& path, const std::string& text, mode_t mode);

// Writes the file whole over whatever is at path.
bool ReplaceWholeFile(const std::string& path, const std::string& text, mode_t mode);

// Whether any file in dir, or in its folders down to depth levels, holds needle.
bool AnyFileHolds(const std::string& dir, const std::string& needle, int depth);
