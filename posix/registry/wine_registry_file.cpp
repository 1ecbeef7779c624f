#include "posix/registry/wine_registry_file.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string_view>

#include "posix/files/file_time.h"
#include "posix/text/case_fold.h"
#include "posix/text/utf16.h"

namespace {

std::u16string Wide(const std::string& text) {
    std::u16string wide;
    Utf8ToUtf16(text.data(), text.size(), false, &wide);
    return wide;
}

// A stored text may hold anything; read back, an unpaired surrogate becomes U+FFFD.
std::string Narrow(const std::u16string& text) {
    std::string out;
    Utf16ToUtf8(text.data(), text.size(), false, &out);
    return out;
}

const char kSignature[] = "WINE REGISTRY Version 2";

// Lower case, as Wine compares names (so "_" sorts before letters).
char16_t Fold(char16_t c) {
    if (c >= 0xd800 && c <= 0xdfff)
        return c;
    char32_t folded = FoldCase(c);
    return folded < 0x10000 ? char16_t(folded) : c;
}

int CompareNames(const std::u16string& a, const std::u16string& b) {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Depth-first order with each key's subkeys sorted by name: the order Wine saves a hive in.
int ComparePaths(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
        if (int order = CompareNames(a[i], b[i]))
            return order;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithPath(const std::vector<std::u16string>& path,
                    const std::vector<std::u16string>& start) {
    if (path.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i)
        if (CompareNames(path[i], start[i]) != 0)
            return false;
    return true;
}

std::vector<std::u16string> SplitPath(const std::u16string& path) {
    std::vector<std::u16string> components;
    components.reserve(size_t(std::count(path.begin(), path.end(), u'\\')) + 1);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos)
            end = path.size();
        if (end > start)
            components.emplace_back(path, start, end - start);
        start = end + 1;
    }
    return components;
}

std::vector<std::u16string> SplitPath(const std::string& path) {
    return SplitPath(Wide(path));
}

bool IsOctalDigit(char16_t c) {
    return c >= u'0' && c <= u'7';
}
bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Wine's escapes: C's named ones, octal for other controls and hex for anything past ASCII,
// widened when the next character would otherwise be read as one more digit.
std::string Escape(const std::u16string& text, const char* quoted) {
    static const char kNamed[] = "abtnvfr";
    std::string out;
    char buffer[16];
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
        bool followed = i + 1 < text.size();
        if (c == u'\\' || (c < 0x80 && c != 0 && strchr(quoted, char(c)) != nullptr)) {
            out += '\\';
            out += char(c);
        } else if (c >= 7 && c <= 13) {
            out += '\\';
            out += kNamed[c - 7];
        } else if (c == 27) {
            out += "\\e";
        } else if (c < 32) {
            snprintf(buffer, sizeof buffer, followed && IsOctalDigit(next) ? "\\%03o" : "\\%o",
                     unsigned(c));
            out += buffer;
        } else if (c >= 0x80) {
            snprintf(buffer, sizeof buffer, followed && IsHexDigit(next) ? "\\x%04x" : "\\x%x",
                     unsigned(c));
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Reads escaped text from line[*pos] up to the unescaped terminator; *pos ends just past it.
bool Unescape(std::string_view line, size_t* pos, char terminator, std::u16string* text) {
    std::string plain;
    auto flush = [&] {
        if (!plain.empty())
            *text += Wide(plain);
        plain.clear();
    };
    size_t i = *pos;
    text->reserve(text->size() + line.size() - i);
    while (i < line.size() && line[i] != terminator) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            // ASCII goes straight across unless it follows bytes still to be decoded.
            if (plain.empty() && (unsigned char)line[i] < 0x80)
                *text += char16_t(line[i++]);
            else
                plain += line[i++];
            continue;
        }
        flush();
        char c = line[++i];
        ++i;
        const char* named = strchr("abtnvfre", c);
        if (named != nullptr && c != '\0') {
            static const char16_t kValues[] = {7, 8, 9, 10, 11, 12, 13, 27};
            *text += kValues[named - "abtnvfre"];
        } else if (c == 'x') {
            unsigned value = 0;
            int digits = 0;
            while (digits < 4 && i < line.size() && DigitValue(line[i]) < 16) {
                value = value * 16 + unsigned(DigitValue(line[i++]));
                ++digits;
            }
            *text += digits > 0 ? char16_t(value) : u'x';
        } else if (c >= '0' && c <= '7') {
            unsigned value = unsigned(c - '0');
            for (int digits = 1; digits < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7';
                 ++digits)
                value = value * 8 + unsigned(line[i++] - '0');
            *text += char16_t(value);
        } else if ((unsigned char)c < 0x80) {
            *text += char16_t(c);
        } else {
            plain += c;
        }
    }
    flush();
    if (i == line.size())
        return false;
    *pos = i + 1;
    return true;
}

// Where the escaped key path of a section header ends (its closing bracket), or npos.
bool ParseHeader(std::string_view line, std::vector<std::u16string>* path, size_t* close) {
    if (line.empty() || line[0] != '[')
        return false;
    size_t pos = 1;
    std::u16string text;
    if (!Unescape(line, &pos, ']', &text))
        return false;
    *path = SplitPath(text);
    *close = pos - 1;
    return true;
}

std::string EscapeKeyPath(const std::vector<std::u16string>& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i)
        out += (i > 0 ? "\\\\" : "") + Escape(path[i], "[]");
    return out;
}

std::string TimeLine(uint64_t fileTime) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "#time=%llx", (unsigned long long)fileTime);
    return buffer;
}

std::string Seconds(uint64_t fileTime) {
    return std::to_string((unsigned long long)UnixSecondsOf(fileTime));
}

bool IsValueLine(const std::string& line) {
    return !line.empty() && (line[0] == '"' || line[0] == '@');
}

// The value's name, and where its data begin (just past the "=").
bool ParseValueName(const std::string& line, std::u16string* name, size_t* dataAt) {
    size_t pos = 1;
    if (line[0] == '"' && !Unescape(line, &pos, '"', name))
        return false;
    if (pos >= line.size() || line[pos] != '=')
        return false;
    *dataAt = pos + 1;
    return true;
}

// The last line of the value that begins at first: hex data go on over lines ending in "\".
size_t ValueEnd(const std::vector<std::string>& lines, size_t first) {
    size_t last = first;
    while (last + 1 < lines.size() && !lines[last].empty() && lines[last].back() == '\\')
        ++last;
    return last;
}

// The lines of text[begin, end), each ending in a line end that is not kept.
std::vector<std::string> SplitLines(const std::string& text, size_t begin, size_t end) {
    std::vector<std::string> lines;
    while (begin < end) {
        size_t stop = text.find('\n', begin);
        lines.emplace_back(text, begin, stop - begin);
        begin = stop + 1;
    }
    return lines;
}

std::string StringData(const std::u16string& data) {
    if (!data.empty() && data.back() == u'\0')
        return "\"" + Escape(data.substr(0, data.size() - 1), "\"") + "\"";
    std::string out = "hex(1):";
    char buffer[8];
    for (size_t i = 0; i < data.size(); ++i) {
        snprintf(buffer, sizeof buffer, "%s%02x,%02x", i > 0 ? "," : "", unsigned(data[i] & 0xff),
                 unsigned(data[i] >> 8));
        out += buffer;
    }
    return out;
}

} // namespace

const char* const WineRegistryFile::kEmptyMachineHive =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n";

bool WineRegistryFile::Parse(const std::string& text) {
    preamble_ = Section();
    sections_.clear();
    text_ = text;
    endsWithNewline_ = text.empty() || text.back() == '\n';
    if (text.empty())
        return false;
    if (!endsWithNewline_)
        text_ += '\n';
    size_t firstEnd = text_.find('\n');
    size_t firstLength = firstEnd > 0 && text_[firstEnd - 1] == '\r' ? firstEnd - 1 : firstEnd;
    if (text_.compare(0, firstLength, kSignature) != 0 || firstLength != strlen(kSignature))
        return false;
    for (size_t start = 0; start < text_.size();) {
        size_t end = text_.find('\n', start) + 1;
        Section section;
        size_t close;
        if (text_[start] == '[' &&
            ParseHeader(std::string_view(text_).substr(start, end - 1 - start), &section.path,
                        &close)) {
            (sections_.empty() ? preamble_ : sections_.back()).end = start;
            section.begin = start;
            sections_.push_back(std::move(section));
        }
        start = end;
    }
    (sections_.empty() ? preamble_ : sections_.back()).end = text_.size();
    return true;
}

std::string WineRegistryFile::Serialise() const {
    std::string out;
    Serialise(&out);
    return out;
}

void WineRegistryFile::Serialise(std::string* text) const {
    std::string& out = *text;
    out.clear();
    out.reserve(text_.size() + 4096);
    // Sections that follow each other unchanged in the text go out in one piece.
    size_t runBegin = 0, runEnd = 0;
    auto flush = [&] {
        out.append(text_, runBegin, runEnd - runBegin);
        runBegin = runEnd;
    };
    auto add = [&](const Section& section) {
        if (!section.owned) {
            if (section.begin != runEnd) {
                flush();
                runBegin = section.begin;
            }
            runEnd = section.end;
            return;
        }
        flush();
        for (const std::string& line : section.lines) {
            out += line;
            out += '\n';
        }
    };
    add(preamble_);
    for (const Section& section : sections_)
        add(section);
    flush();
    if (!endsWithNewline_ && !out.empty())
        out.pop_back();
}

std::vector<std::string> WineRegistryFile::LinesOf(const Section& section) const {
    return section.owned ? section.lines : SplitLines(text_, section.begin, section.end);
}

std::vector<std::string>& WineRegistryFile::Own(Section& section) {
    if (!section.owned) {
        section.lines = SplitLines(text_, section.begin, section.end);
        section.owned = true;
    }
    return section.lines;
}

WineRegistryFile::Section* WineRegistryFile::Find(const std::vector<std::u16string>& path) {
    for (Section& section : sections_)
        if (section.path.size() == path.size() && StartsWithPath(section.path, path))
            return &section;
    return nullptr;
}

const WineRegistryFile::Section*
WineRegistryFile::Find(const std::vector<std::u16string>& path) const {
    return const_cast<WineRegistryFile*>(this)->Find(path);
}

// path with each component that names an existing key spelled as the file spells it.
std::vector<std::u16string>
WineRegistryFile::Spelled(const std::vector<std::u16string>& path) const {
    std::vector<std::u16string> spelled = path;
    for (size_t depth = 1; depth <= path.size(); ++depth) {
        std::vector<std::u16string> start(spelled.begin(), spelled.begin() + depth);
        for (const Section& section : sections_) {
            if (StartsWithPath(section.path, start)) {
                spelled[depth - 1] = section.path[depth - 1];
                break;
            }
        }
    }
    return spelled;
}

WineRegistryFile::Section& WineRegistryFile::Insert(const std::vector<std::u16string>& path,
                                                    uint64_t fileTime) {
    Section section;
    section.path = Spelled(path);
    section.owned = true;
    section.lines.push_back("[" + EscapeKeyPath(section.path) + "] " + Seconds(fileTime));
    section.lines.push_back(TimeLine(fileTime));
    size_t at = 0;
    while (at < sections_.size() && ComparePaths(sections_[at].path, section.path) <= 0)
        ++at;
    if (at < sections_.size()) {
        section.lines.push_back("");
    } else {
        std::vector<std::string>& before = Own(sections_.empty() ? preamble_ : sections_.back());
        if (before.empty() || !before.back().empty())
            before.push_back("");
        endsWithNewline_ = true;
    }
    return *sections_.insert(sections_.begin() + long(at), std::move(section));
}

bool WineRegistryFile::HasKey(const std::string& path) const {
    std::vector<std::u16string> components = SplitPath(path);
    if (components.empty())
        return true;
    for (const Section& section : sections_)
        if (StartsWithPath(section.path, components))
            return true;
    return false;
}

bool WineRegistryFile::CreateKey(const std::string& path, uint64_t fileTime) {
    if (HasKey(path))
        return false;
    Insert(SplitPath(path), fileTime);
    return true;
}

void WineRegistryFile::SetString(const std::string& path, const std::string& name,
                                 const std::u16string& data, uint64_t fileTime) {
    SetValue(path, name, StringData(data), fileTime);
}

void WineRegistryFile::SetDword(const std::string& path, const std::string& name, uint32_t data,
                                uint64_t fileTime) {
    char text[32];
    snprintf(text, sizeof text, "dword:%08x", unsigned(data));
    SetValue(path, name, text, fileTime);
}

void WineRegistryFile::SetValue(const std::string& path, const std::string& name,
                                const std::string& data, uint64_t fileTime) {
    std::vector<std::u16string> components = SplitPath(path);
    Section* found = Find(components);
    Section& section = found != nullptr ? *found : Insert(components, fileTime);
    std::vector<std::string>& lines = Own(section);

    size_t close;
    std::vector<std::u16string> ignored;
    if (ParseHeader(lines[0], &ignored, &close) && lines[0].compare(close, 2, "] ") == 0 &&
        lines[0].size() > close + 2 &&
        lines[0].find_first_not_of("0123456789", close + 2) == std::string::npos)
        lines[0] = lines[0].substr(0, close + 2) + Seconds(fileTime);

    std::u16string wanted = Wide(name);
    std::string newLine = (wanted.empty() ? "@" : "\"" + Escape(wanted, "\"") + "\"") + "=" + data;
    size_t insertAt = 1;
    for (size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
        if (lines[i].compare(0, 6, "#time=") == 0)
            lines[i] = TimeLine(fileTime);
        std::u16string valueName;
        size_t dataAt;
        if (!IsValueLine(lines[i]) || !ParseValueName(lines[i], &valueName, &dataAt)) {
            if (lines[i][0] == '#')
                insertAt = i + 1;
            continue;
        }
        size_t last = ValueEnd(lines, i);
        int order = CompareNames(valueName, wanted);
        if (order == 0) {
            // The name keeps the spelling it had, as on Windows.
            std::string replaced = lines[i].substr(0, dataAt) + data;
            lines.erase(lines.begin() + long(i), lines.begin() + long(last) + 1);
            lines.insert(lines.begin() + long(i), replaced);
            return;
        }
        if (order > 0) {
            lines.insert(lines.begin() + long(i), newLine);
            return;
        }
        insertAt = last + 1;
        i = last;
    }
    lines.insert(lines.begin() + long(insertAt), newLine);
}

bool WineRegistryFile::GetRawValue(const std::string& path, const std::string& name,
                                   std::string* raw) const {
    const Section* section = Find(SplitPath(path));
    if (section == nullptr)
        return false;
    std::u16string wanted = Wide(name);
    const std::vector<std::string> lines = LinesOf(*section);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::u16string valueName;
        size_t dataAt;
        if (!IsValueLine(lines[i]) || !ParseValueName(lines[i], &valueName, &dataAt))
            continue;
        size_t last = ValueEnd(lines, i);
        if (CompareNames(valueName, wanted) == 0) {
            *raw = lines[i].substr(dataAt);
            for (size_t j = i + 1; j <= last; ++j)
                *raw += "\n" + lines[j];
            return true;
        }
        i = last;
    }
    return false;
}

bool WineRegistryFile::GetString(const std::string& path, const std::string& name,
                                 std::string* text) const {
    std::string raw;
    if (!GetRawValue(path, name, &raw) || raw.empty() || raw[0] != '"')
        return false;
    size_t pos = 1;
    std::u16string data;
    if (!Unescape(raw, &pos, '"', &data))
        return false;
    *text = Narrow(data);
    return true;
}

WineRegistryFile::Removal WineRegistryFile::DeleteKey(const std::string& path) {
    std::vector<std::u16string> components = SplitPath(path);
    if (components.empty() || !HasKey(path))
        return Removal::Missing;
    for (const Section& section : sections_)
        if (section.path.size() > components.size() && StartsWithPath(section.path, components))
            return Removal::HasSubkeys;
    for (size_t i = 0; i < sections_.size(); ++i)
        if (ComparePaths(sections_[i].path, components) == 0) {
            sections_.erase(sections_.begin() + long(i));
            break;
        }
    return Removal::Removed;
}
