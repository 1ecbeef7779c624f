// The product's files (common/product_files.txt) as a table. Header-only and free of the seam, so
// the host tools read it too.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class ProductFileKind {
    Program, // one of our own Windows programs, padded with zero bytes to its length
    Binary,  // stand-in bytes that compress about as real machine code does
    Text,    // stand-in text with Windows line ends, or a text of ours when one is given
};

struct ProductFile {
    const char* name;
    uint32_t length;
    ProductFileKind kind;
};

constexpr ProductFile kProductFiles[] = {
#include "common/product_file_rows.inc"
};
constexpr size_t kProductFileCount = sizeof kProductFiles / sizeof kProductFiles[0];

// The names other parts of the product point at.
constexpr const char* kApplicationFile = "Trawlix.exe";
constexpr const char* kUninstallerFile = "uninstall.exe";
