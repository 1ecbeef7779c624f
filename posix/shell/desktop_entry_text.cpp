/*
 * Builds the text of desktop entries, menu files and .directory files, and reads entry text back
 * to see what it launches. It works on strings alone and touches no file or shared state. A
 * launcher takes shape in steps: QuotedPrefix makes the prefix fit for Exec, ExecLine joins it to
 * the program's path, and DesktopEntryText sets the finished line among the other keys.
 * LaunchesPath rebuilds the same pieces to recognise such a line, so the writing and matching
 * sides must change together.
 */
#include "posix/shell/desktop_entry_text.h"

#include <string.h>

namespace {

// The start of Exec for this prefix; the word after it names Wine's loader, whatever it is called.
std::string ExecStart(const std::string& quotedPrefix) {
    // The prefix goes in as it stands, so it must already have passed through QuotedPrefix.
    return "Exec=env WINEPREFIX=" + quotedPrefix + " ";
}

} // namespace

char LowerAscii(char c) {
    // Bytes outside A to Z pass unchanged whatever the locale, so UTF-8 sequences stay whole.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string EntryText(const std::string& text) {
    std::string out;
    // One pass over the input, so the backslashes added here are not escaped again. A raw line
    // break would end the value and let the rest be read as another key.
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

std::string ExecArgument(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\')
            out += "\\\\\\\\";
        else if (strchr(" \t\"'<>~|&;$*?#()`", c) != nullptr)
            out += std::string("\\\\") + c;
        else
            out += c;
    }
    return out;
}

bool QuotedPrefix(const std::string& prefix, std::string* quoted) {
    std::string out = "\"";
    for (char c : prefix) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (strchr("\"`$\\", c) != nullptr)
            out += "\\\\";
        out += c;
    }
    *quoted = out + "\"";
    return true;
}

// The loader every Debian Wine package provides (Debian's own menu builder writes its package's
// name, wine-stable, which wine-development and upstream Wine lack).
std::string ExecLine(const std::string& quotedPrefix, const std::string& windowsPath) {
    return ExecStart(quotedPrefix) + "wine " + ExecArgument(windowsPath);
}

bool LaunchesPath(const std::string& entry, const std::string& quotedPrefix,
                  const std::string& windowsPath) {
    std::string start = ExecStart(quotedPrefix);
    std::string end = " " + ExecArgument(windowsPath);
    // Each pass takes one line; a last line without a line break is still tested before the loop
    // ends.
    for (size_t line = 0; line < entry.size();) {
        size_t stop = entry.find('\n', line);
        std::string text = entry.substr(line, stop == std::string::npos ? stop : stop - line);
        // Wine's menu builder ends a launcher's line with a blank for the missing arguments.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
            text.pop_back();
        // The size test leaves at least one character for the loader and keeps the subtraction
        // below from wrapping. The first blank after the start must be the one that opens the end,
        // so the loader is a single word: a search for b.exe does not match a line launching "a
        // b.exe", though that line ends in " b.exe".
        if (text.size() > start.size() + end.size() && text.compare(0, start.size(), start) == 0 &&
            text.compare(text.size() - end.size(), end.size(), end) == 0 &&
            text.find(' ', start.size()) == text.size() - end.size())
            return true;
        if (stop == std::string::npos)
            break;
        line = stop + 1;
    }
    return false;
}

std::string KeyValue(const std::string& entry, const std::string& key) {
    // The line break before the key ties the match to the start of a line, so Name does not match
    // GenericName. The entry gets one in front too, so that its first line can match.
    std::string prefix = "\n" + key + "=";
    size_t at = ("\n" + entry).find(prefix);
    if (at == std::string::npos)
        return "";
    // The position was found in text one character longer than entry, hence the minus one: for
    // "Name=A", at is 0 and the prefix 6 long, so the value starts at 5. It is returned still
    // escaped.
    size_t start = at + prefix.size() - 1;
    size_t stop = entry.find('\n', start);
    return entry.substr(start, stop == std::string::npos ? stop : stop - start);
}

std::string Dashed(const std::string& relative) {
    std::string out = relative;
    for (char& c : out)
        if (c == '\\')
            c = '-';
    return out;
}

std::string Slashed(const std::string& relative) {
    std::string out = relative;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string XmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<MenuLevel> MenuLevels(const std::string& relative) {
    // The last part of the path is the entry itself and makes no level: Games\Chess\Play gives
    // Wine, Games and Chess, and a path without a backslash gives Wine alone.
    std::vector<MenuLevel> levels = {{"wine-wine", "Wine"}};
    for (size_t slash = relative.find('\\'); slash != std::string::npos;
         slash = relative.find('\\', slash + 1)) {
        std::string folder = relative.substr(0, slash);
        size_t last = folder.find_last_of('\\');
        levels.push_back({"wine-" + Dashed(folder),
                          last == std::string::npos ? folder : folder.substr(last + 1)});
    }
    return levels;
}

std::string DirectoryText(const MenuLevel& level) {
    return "[Desktop Entry]\nType=Directory\nName=" + EntryText(level.title) +
           "\nIcon=" + (level.id == "wine-wine" ? "wine" : "folder") + "\n";
}

std::string MenuText(const std::string& relative) {
    std::vector<MenuLevel> levels = MenuLevels(relative);
    std::string text = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       "\"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
                       "<Menu>\n  <Name>Applications</Name>\n";
    // Each menu is left open so that the next nests inside it; the Include then falls in the
    // innermost one, and the loop after it closes as many as were opened.
    for (const MenuLevel& level : levels)
        text += "  <Menu>\n    <Name>" + XmlText(level.id) + "</Name>\n    <Directory>" +
                XmlText(level.id) + ".directory</Directory>\n";
    text += "    <Include>\n      <Filename>wine-" + XmlText(Dashed(relative)) +
            ".desktop</Filename>\n    </Include>\n";
    for (size_t i = 0; i < levels.size(); ++i)
        text += "  </Menu>\n";
    return text + "</Menu>\n";
}

unsigned IconKey(const std::u16string& path) {
    unsigned crc = 0;
    for (char16_t unit : path) {
        unsigned c = unit;
        for (int bit = 0; bit < 16; ++bit, c >>= 1) {
            // The bit must be taken before the shift drops it. A path of the single unit 0x8000
            // stays at 0 for fifteen rounds and ends as 0xA001; an empty path gives 0.
            bool odd = ((c ^ crc) & 1) != 0;
            crc >>= 1;
            if (odd)
                crc ^= 0xA001;
        }
    }
    return crc;
}

std::string DesktopEntryText(const std::string& name, const std::string& exec,
                             const std::string& comment, const std::string& icon,
                             const std::string& wmClass) {
    // exec is already escaped by ExecLine, and running it through EntryText would double its
    // backslashes again.
    std::string text = "[Desktop Entry]\nName=" + EntryText(name) + "\n" + exec +
                       "\nType=Application\nStartupNotify=true\n";
    if (!comment.empty())
        text += "Comment=" + EntryText(comment) + "\n";
    if (!icon.empty())
        text += "Icon=" + EntryText(icon) + "\n";
    if (!wmClass.empty())
        text += "StartupWMClass=" + EntryText(wmClass) + "\n";
    return text;
}
