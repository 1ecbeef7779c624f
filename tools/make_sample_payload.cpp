// Writes the sample application that the demo and the tests install: the product's files with
// their names and lengths, our own Windows programs padded to theirs, a text given for a text file
// as it is, the same bytes on every run.
//   make-sample-payload DIR NAME=FILE...
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/product_files.h"

namespace {

const char* const kSentences[] = {
    "This file is part of the sample payload of the Trawlix installer.",
    "It is not the real Trawlix - Web Spider; it only stands in for it.",
    "The installer's tests unpack it and compare every byte with what was packed.",
    "A web spider follows links from page to page and keeps what it finds.",
    "Trawlix would fetch a site, walk its links and save the pages for reading offline.",
    "Nothing in this sample does any of that: it is text written to a fixed length.",
    "Each line ends with a carriage return and a line feed, as Windows text files do.",
    "Run the packer's verify command to check an installer made from these files.",
};

std::string TextOf(const char* name, size_t length) {
    std::string text = std::string("Trawlix sample file: ") + name + "\r\n\r\n";
    for (size_t i = 0; text.size() < length; ++i) {
        text += kSentences[i % (sizeof kSentences / sizeof kSentences[0])];
        text += (i % 3 == 2) ? "\r\n\r\n" : "\r\n";
    }
    text.resize(length);
    // The last two bytes end the last line, however the length falls.
    if (length >= 2) {
        text[length - 2] = '\r';
        text[length - 1] = '\n';
    }
    return text;
}

// Placeholder machine code: an MZ header, then runs drawn from a small alphabet with repeats,
// so it compresses about as well as real executables do.
std::vector<unsigned char> BinaryOf(const char* name, size_t length) {
    std::vector<unsigned char> bytes(length);
    uint32_t state = 2166136261u;
    for (const char* p = name; *p != '\0'; ++p)
        state = (state ^ uint8_t(*p)) * 16777619u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (size_t i = 0; i < length;) {
        uint32_t r = next();
        if (r % 4 == 0 && i >= 64) {
            size_t distance = 1 + next() % 64;
            size_t run = 4 + next() % 24;
            for (size_t k = 0; k < run && i < length; ++k, ++i)
                bytes[i] = bytes[i - distance];
        } else {
            bytes[i++] = uint8_t(r % 7 == 0 ? r >> 8 : "\x00\x8b\x45\xff\x89\x50\xe8"[r % 7]);
        }
    }
    if (length >= 2) {
        bytes[0] = 'M';
        bytes[1] = 'Z';
    }
    return bytes;
}

bool ReadWhole(const std::string& path, std::vector<unsigned char>* bytes) {
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        perror(path.c_str());
        return false;
    }
    unsigned char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, in)) > 0)
        bytes->insert(bytes->end(), block, block + got);
    bool good = !ferror(in);
    fclose(in);
    if (!good)
        perror(path.c_str());
    return good;
}

// The program's bytes followed by zero bytes up to length: an overlay the loader never reads.
bool ProgramOf(const ProductFile& file, const std::string& path,
               std::vector<unsigned char>* bytes) {
    if (!ReadWhole(path, bytes))
        return false;
    if (bytes->size() > file.length) {
        fprintf(stderr,
                "%s is %zu bytes, more than the %u that common/product_files.txt gives %s\n",
                path.c_str(), bytes->size(), unsigned(file.length), file.name);
        return false;
    }
    bytes->resize(file.length, 0);
    return true;
}

// A real text keeps its words: only empty lines at its end go, as many as it takes to come down to
// the product file's length, and the text must then have that length.
bool TextFrom(const ProductFile& file, const std::string& path, std::vector<unsigned char>* bytes) {
    if (!ReadWhole(path, bytes))
        return false;
    static const unsigned char kEmptyLineEnd[] = {'\r', '\n', '\r', '\n'};
    while (bytes->size() > file.length && bytes->size() >= 4 &&
           std::equal(bytes->end() - 4, bytes->end(), kEmptyLineEnd))
        bytes->resize(bytes->size() - 2);
    if (bytes->size() != file.length) {
        fprintf(stderr,
                "%s is %zu bytes without its closing empty lines, not the %u that "
                "common/product_files.h gives %s\n",
                path.c_str(), bytes->size(), unsigned(file.length), file.name);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: make-sample-payload DIR NAME=FILE...\n");
        return 2;
    }
    std::string dir = argv[1];
    std::map<std::string, std::string> given;
    for (int i = 2; i < argc; ++i) {
        const char* equals = strchr(argv[i], '=');
        if (equals == nullptr) {
            fprintf(stderr, "usage: make-sample-payload DIR NAME=FILE...\n");
            return 2;
        }
        given[std::string(argv[i], size_t(equals - argv[i]))] = equals + 1;
    }
    for (const ProductFile& file : kProductFiles) {
        std::vector<unsigned char> bytes;
        auto source = given.find(file.name);
        if (file.kind == ProductFileKind::Program) {
            if (source == given.end()) {
                fprintf(stderr, "make-sample-payload: no program given for %s\n", file.name);
                return 2;
            }
            if (!ProgramOf(file, source->second, &bytes))
                return 1;
        } else if (file.kind == ProductFileKind::Text && source != given.end()) {
            if (!TextFrom(file, source->second, &bytes))
                return 1;
        } else if (file.kind == ProductFileKind::Text) {
            std::string text = TextOf(file.name, file.length);
            bytes.assign(text.begin(), text.end());
        } else {
            bytes = BinaryOf(file.name, file.length);
        }
        std::string path = dir + "/" + file.name;
        FILE* out = fopen(path.c_str(), "wb");
        if (out == nullptr) {
            perror(path.c_str());
            return 1;
        }
        bool good = bytes.empty() || fwrite(bytes.data(), bytes.size(), 1, out) == 1;
        if (fclose(out) != 0 || !good) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
