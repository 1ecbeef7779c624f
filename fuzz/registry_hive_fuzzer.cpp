// Reads one input as a registry hive. A hive that parses must serialise to exactly its own bytes,
// a value set in it must read back after a second round through the text, with every other key
// still there, and the hive changed in memory must go on as the one read back.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "posix/registry/wine_registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    WineRegistryFile hive;
    if (!hive.Parse(text))
        return 0;
    if (hive.Serialise() != text)
        abort();

    // A key path and a value from the input's own bytes, so the fuzzer reaches names that clash
    // with the hive's keys, escapes and odd characters.
    size_t cut = size / 2;
    std::string path = text.substr(0, cut < 64 ? cut : 64);
    std::string value = text.substr(cut, 64);
    std::u16string stored;
    for (unsigned char c : value)
        stored += char16_t(c);
    stored += u'\0';
    size_t sectionsBefore = hive.SectionCount();
    hive.SetString(path, "Fuzzed", stored, 0x01d0000000000000ULL);

    WineRegistryFile again;
    if (!again.Parse(hive.Serialise()))
        abort();
    if (again.Serialise() != hive.Serialise())
        abort();
    if (again.SectionCount() < sectionsBefore)
        abort();
    std::string read;
    if (!again.GetString(path, "Fuzzed", &read))
        abort();

    // A hive kept in memory after a change, as a process keeps it between calls, takes the next
    // change as the same hive read again from its text does.
    hive.SetString(path, "Again", stored, 0x01d0000000000001ULL);
    again.SetString(path, "Again", stored, 0x01d0000000000001ULL);
    if (hive.Serialise() != again.Serialise())
        abort();
    return 0;
}
