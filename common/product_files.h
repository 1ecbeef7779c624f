// The product's files, in the order the sample package holds them: the names the installer
// unpacks and the uninstaller removes, and the lengths the sample payload is written to.
// Header-only and free of the seam, so the host tools read it too.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class ProductFileKind {
    Program, // one of our own Windows programs, padded with zero bytes to its length
    Binary,  // stand-in bytes that compress about as real machine code does
    Text,    // stand-in text with Windows line ends
};

struct ProductFile {
    const char* name;
    uint32_t length;
    ProductFileKind kind;
};

// The uninstaller, a real program of ours, needs more than the 36,864 bytes of the package it
// stands in for: 327,680 leaves it room to grow.
constexpr ProductFile kProductFiles[] = {
    {"trawlix.exe", 378368, ProductFileKind::Program},
    {"search.dll", 25088, ProductFileKind::Binary},
    {"uninstall.exe", 327680, ProductFileKind::Program},
    {"trawlix.cnt", 2374, ProductFileKind::Text},
    {"trawlix.hlp", 270703, ProductFileKind::Binary},
    {"register.txt", 6237, ProductFileKind::Text},
    {"form.txt", 1402, ProductFileKind::Text},
    {"license.txt", 8086, ProductFileKind::Text},
    {"readme.txt", 5004, ProductFileKind::Text},
};
constexpr size_t kProductFileCount = sizeof kProductFiles / sizeof kProductFiles[0];

// The names other parts of the product point at.
constexpr const char* kApplicationFile = "Trawlix.exe";
constexpr const char* kUninstallerFile = "uninstall.exe";
