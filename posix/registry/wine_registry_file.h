// A hive file in Wine's own text format (system.reg, user.reg), held so that writing it back gives
// the same bytes except where a key or value was changed: lines this model does not understand,
// other keys' sections and their order are kept as they were read.
//
// The format: a first line "WINE REGISTRY Version 2", comment and option lines, then one section
// per key: "[Path\\To\\Key] <unix seconds>", "#time=<FILETIME in hex>", one line per value
// ("Name"=..., @=... for the unnamed one, hex data continued over lines ending in a backslash),
// and an empty line. Keys with subkeys but no values have no section of their own.
//
// Names and paths are UTF-8 here and UTF-16 in the file's escapes; key names match without regard
// to case, for every letter.
#pragma once

#include "posix/internal_header.h"

#include <stdint.h>

#include <string>
#include <vector>

class WineRegistryFile {
public:
    // The text of a hive that has no keys yet, as Wine begins a machine hive.
    static const char* const kEmptyMachineHive;

    // False when text does not begin with Wine's registry header; nothing else is refused.
    bool Parse(const std::string& text);
    std::string Serialise() const;
    // The same text in *text, whose room is used again.
    void Serialise(std::string* text) const;

    // Key paths are components joined by backslashes; empty components are ignored, so "" is the
    // hive's root key. A key exists when it has a section or any key below it does.
    bool HasKey(const std::string& path) const;
    // Gives false when the key was already there; a new key gets a section, its missing parents
    // none (as Wine writes them), and new components keep the case they were given.
    bool CreateKey(const std::string& path, uint64_t fileTime);
    // Creates or replaces a value of type REG_SZ whose stored data (UTF-16, as Wine holds it) is
    // data, terminator included. The key is created when missing and its change time is set.
    void SetString(const std::string& path, const std::string& name, const std::u16string& data,
                   uint64_t fileTime);
    // The same for a REG_DWORD value, written as Wine writes one: dword:0000002a.
    void SetDword(const std::string& path, const std::string& name, uint32_t data,
                  uint64_t fileTime);

    enum class Removal { Removed, Missing, HasSubkeys };
    // Removes the key's section and values; a key with keys below it is left as it is.
    Removal DeleteKey(const std::string& path);

    // A REG_SZ value written as text: its characters before the terminator, in UTF-8.
    bool GetString(const std::string& path, const std::string& name, std::string* text) const;
    // The value's data as the file spells it after the "=", lines joined; false when absent.
    bool GetRawValue(const std::string& path, const std::string& name, std::string* raw) const;
    size_t SectionCount() const { return sections_.size(); }

private:
    // Until it is changed a section is the span of the parsed text it was read from, so that a
    // hive of thousands of keys is read and written again without a string for each line.
    struct Section {
        std::vector<std::u16string> path;
        size_t begin = 0, end = 0; // every line up to the next header, with their line ends
        bool owned = false;
        std::vector<std::string> lines; // once owned: the header first, then the other lines
    };

    // Creates or replaces the value, data as the file spells it after the "=".
    void SetValue(const std::string& path, const std::string& name, const std::string& data,
                  uint64_t fileTime);
    Section* Find(const std::vector<std::u16string>& path);
    const Section* Find(const std::vector<std::u16string>& path) const;
    std::vector<std::u16string> Spelled(const std::vector<std::u16string>& path) const;
    Section& Insert(const std::vector<std::u16string>& path, uint64_t fileTime);
    std::vector<std::string> LinesOf(const Section& section) const;
    std::vector<std::string>& Own(Section& section);

    std::string text_; // as parsed, with a line end added to a last line that had none
    Section preamble_; // the lines before the first header; its path is empty
    std::vector<Section> sections_;
    bool endsWithNewline_ = true;
};
