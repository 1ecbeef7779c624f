// The icon a Windows program shows for itself: the first icon group of its PE resources, each
// image turned into a PNG file's bytes. The program's file is anyone's input: every offset,
// count and size in it is checked against the file before it is read.
#pragma once

#include "posix/internal_header.h"

#include <stdint.h>

#include <string>
#include <vector>

struct IconPicture {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<uint8_t> png;
};

// The images of the program's first icon group (the group the shell shows as its icon 0), one
// for each size, the deepest of its colour depths; empty when the file is no PE image, has no
// icon group, or none of the group's images can be read.
std::vector<IconPicture> ProgramIcons(const std::vector<uint8_t>& file);

// An icon resource image (a DIB of 1, 4, 8, 24 or 32 bits with its mask, or a PNG as newer icons
// hold) as PNG bytes of 8-bit RGBA; false when it is neither or is cut short.
bool IconImageToPng(const uint8_t* image, size_t size, IconPicture* picture);
