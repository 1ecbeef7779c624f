#include "posix/shell/program_icon.h"

#include <string.h>

namespace {

constexpr uint16_t kIconType = 3;
constexpr uint16_t kIconGroupType = 14;
constexpr size_t kGroupEntrySize = 14;

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The resource section of a PE image as the loader would lay it out: where its tree starts in
// the file and how the tree's addresses (relative to the image) map back to file offsets.
struct ResourceView {
    const std::vector<uint8_t>* file = nullptr;
    size_t sectionOffset = 0; // file offset of the section that holds the tree
    size_t sectionSize = 0;   // its raw bytes present in the file
    uint32_t sectionAddress = 0;
    uint32_t treeAddress = 0;

    bool Fits(size_t offset, size_t length) const {
        return offset <= file->size() && length <= file->size() - offset;
    }
    // A span of the tree, given relative to its start, as a file offset; false outside the section.
    bool TreeSpan(uint32_t relative, size_t length, size_t* offset) const {
        uint64_t inSection = uint64_t(treeAddress - sectionAddress) + relative;
        if (inSection > sectionSize || length > sectionSize - inSection)
            return false;
        *offset = sectionOffset + size_t(inSection);
        return true;
    }
    // A span given by its image address, as a file offset; false outside the section.
    bool AddressSpan(uint32_t address, size_t length, size_t* offset) const {
        if (address < sectionAddress)
            return false;
        uint64_t inSection = address - sectionAddress;
        if (inSection > sectionSize || length > sectionSize - inSection)
            return false;
        *offset = sectionOffset + size_t(inSection);
        return true;
    }
};

bool OpenResources(const std::vector<uint8_t>& file, ResourceView* view) {
    const uint8_t* bytes = file.data();
    view->file = &file;
    if (file.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z')
        return false;
    size_t pe = ReadU32(bytes + 0x3C);
    if (!view->Fits(pe, 24) || memcmp(bytes + pe, "PE\0\0", 4) != 0)
        return false;
    size_t sections = ReadU16(bytes + pe + 6);
    size_t optionalSize = ReadU16(bytes + pe + 20);
    size_t optional = pe + 24;
    if (!view->Fits(optional, optionalSize) || optionalSize < 2)
        return false;
    uint16_t magic = ReadU16(bytes + optional);
    size_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    // The directory count sits just before the directories; the resource table is the third.
    if (directories == 0 || optionalSize < directories + 3 * 8 ||
        ReadU32(bytes + optional + directories - 4) < 3)
        return false;
    uint32_t treeAddress = ReadU32(bytes + optional + directories + 2 * 8);
    if (treeAddress == 0)
        return false;
    size_t table = optional + optionalSize;
    if (!view->Fits(table, sections * 40))
        return false;
    for (size_t i = 0; i < sections; ++i) {
        const uint8_t* section = bytes + table + i * 40;
        uint32_t address = ReadU32(section + 12);
        uint32_t rawSize = ReadU32(section + 16);
        uint32_t rawOffset = ReadU32(section + 20);
        if (treeAddress < address || treeAddress - address >= rawSize)
            continue;
        if (!view->Fits(rawOffset, 0))
            return false;
        view->sectionOffset = rawOffset;
        view->sectionSize = rawSize < file.size() - rawOffset ? rawSize : file.size() - rawOffset;
        view->sectionAddress = address;
        view->treeAddress = treeAddress;
        return true;
    }
    return false;
}

// The entries of one directory of the tree: the offset of the first and their count.
bool DirectoryEntries(const ResourceView& view, uint32_t directory, size_t* first, size_t* count) {
    size_t offset;
    if (!view.TreeSpan(directory, 16, &offset))
        return false;
    const uint8_t* bytes = view.file->data() + offset;
    *count = size_t(ReadU16(bytes + 12)) + ReadU16(bytes + 14);
    return view.TreeSpan(directory + 16, *count * 8, first);
}

// The subdirectory or data entry an entry points to; isDirectory says which it must be.
bool EntryTarget(const ResourceView& view, size_t entry, bool isDirectory, uint32_t* target) {
    uint32_t pointer = ReadU32(view.file->data() + entry + 4);
    if (bool(pointer & 0x80000000u) != isDirectory)
        return false;
    *target = pointer & 0x7FFFFFFFu;
    return true;
}

// The subdirectory of directory for the numeric id, or when id is negative its first entry
// (named entries come first, as the shell enumerates them).
bool Subdirectory(const ResourceView& view, uint32_t directory, long id, uint32_t* found) {
    size_t first, count;
    if (!DirectoryEntries(view, directory, &first, &count))
        return false;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = first + i * 8;
        uint32_t name = ReadU32(view.file->data() + entry);
        bool match = id < 0 ? i == 0 : !(name & 0x80000000u) && name == uint32_t(id);
        if (match)
            return EntryTarget(view, entry, true, found);
    }
    return false;
}

// The data of the first language under a name's directory, as a file span.
bool FirstLanguageData(const ResourceView& view, uint32_t nameDirectory, size_t* offset,
                       size_t* size) {
    size_t first, count;
    uint32_t dataEntry;
    size_t entryOffset;
    if (!DirectoryEntries(view, nameDirectory, &first, &count) || count == 0 ||
        !EntryTarget(view, first, false, &dataEntry) || !view.TreeSpan(dataEntry, 16, &entryOffset))
        return false;
    const uint8_t* bytes = view.file->data() + entryOffset;
    *size = ReadU32(bytes + 4);
    return view.AddressSpan(ReadU32(bytes), *size, offset);
}

struct GroupEntry {
    int width;
    int height;
    int bitCount;
    uint32_t bytes;
    uint16_t id;
};

} // namespace

std::vector<IconPicture> ProgramIcons(const std::vector<uint8_t>& file) {
    std::vector<IconPicture> pictures;
    ResourceView view;
    uint32_t groups, icons, firstGroup;
    size_t groupOffset, groupSize;
    if (!OpenResources(file, &view) || !Subdirectory(view, 0, kIconGroupType, &groups) ||
        !Subdirectory(view, 0, kIconType, &icons) || !Subdirectory(view, groups, -1, &firstGroup) ||
        !FirstLanguageData(view, firstGroup, &groupOffset, &groupSize) || groupSize < 6)
        return pictures;
    const uint8_t* group = file.data() + groupOffset;
    size_t count = ReadU16(group + 4);
    if (ReadU16(group + 2) != 1 || groupSize < 6 + count * kGroupEntrySize)
        return pictures;
    std::vector<GroupEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = group + 6 + i * kGroupEntrySize;
        entries.push_back({e[0] ? e[0] : 256, e[1] ? e[1] : 256, ReadU16(e + 6), ReadU32(e + 8),
                           ReadU16(e + 12)});
    }
    // One picture for each size, as icon themes keep one file per size: the deepest colours.
    for (size_t i = 0; i < entries.size(); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j)
            seen = seen ||
                   (entries[j].width == entries[i].width && entries[j].height == entries[i].height);
        if (seen)
            continue;
        size_t best = i;
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (entries[j].width == entries[i].width && entries[j].height == entries[i].height &&
                entries[j].bitCount >= entries[best].bitCount)
                best = j;
        uint32_t iconDirectory;
        size_t imageOffset, imageSize;
        if (!Subdirectory(view, icons, entries[best].id, &iconDirectory) ||
            !FirstLanguageData(view, iconDirectory, &imageOffset, &imageSize))
            continue;
        if (imageSize > entries[best].bytes)
            imageSize = entries[best].bytes;
        IconPicture picture;
        picture.bitCount = entries[best].bitCount;
        if (IconImageToPng(file.data() + imageOffset, imageSize, &picture))
            pictures.push_back(std::move(picture));
    }
    return pictures;
}
