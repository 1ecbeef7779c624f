// The Linux desktop's entries for the links: the sample installed and removed again by the shipped
// programs (silently) on a machine with a home, XDG folders and a prefix of its own, checked from
// outside as a desktop would read them; and the program icon reader on damaged programs.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/windows_api.h"
#include "posix/shell/desktop_entry_text.h"
#include "posix/shell/program_icon.h"
#include "shell_and_registry/shortcuts.h"
#include "tests/support/installer_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kLinkFolder =
    "C:\\\\\\\\users\\\\\\\\tester\\\\\\\\AppData\\\\\\\\Roaming\\\\\\\\"
    "Microsoft\\\\\\\\Windows\\\\\\\\Start\\\\ Menu\\\\\\\\";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What Wine 8's menu builder writes for a link (the loader's name aside): the keys in its order.
std::string WineEntry(const std::string& name, const std::string& exec, const std::string& comment,
                      const std::string& icon, const std::string& wmClass) {
    return "[Desktop Entry]\nName=" + name + "\nExec=" + exec +
           "\nType=Application\nStartupNotify=true\nComment=" + comment + "\n" +
           (icon.empty() ? "" : "Icon=" + icon + "\n") + "StartupWMClass=" + wmClass + "\n";
}

class DesktopEntries : public ::testing::Test {
protected:
    TempDir root;
    std::string home = root.path() + "/home";
    std::string prefix = root.path() + "/prefix";
    std::string data = root.path() + "/data";
    std::string config = root.path() + "/config";
    std::string desktop = home + "/Desktop";

    void SetUp() override {
        fs::create_directories(desktop);
        // The prefix's Desktop linked to the user's, as Wine makes a prefix.
        fs::create_directories(prefix + "/drive_c/users/tester");
        fs::create_directory_symlink(desktop, prefix + "/drive_c/users/tester/Desktop");
    }

    // Runs program with args in this machine's environment plus the variables given (an empty
    // value unsets one); its exit code.
    int Run(const std::string& program, const std::string& args,
            const std::map<std::string, std::string>& session) {
        std::map<std::string, std::string> variables = {
            {"DISPLAY", ""},         {"WAYLAND_DISPLAY", ""},    {"XDG_CURRENT_DESKTOP", ""},
            {"HOME", home},          {"USER", "tester"},         {"WINEPREFIX", prefix},
            {"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", config}};
        for (const auto& [name, value] : session)
            variables[name] = value;
        std::string unset, set;
        for (const auto& [name, value] : variables)
            if (value.empty())
                unset += " -u " + name;
            else
                set += " " + name + "='" + value + "'";
        std::string command = "env" + unset + set;
        int status = system((command + " '" + program + "' " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int Install(const std::map<std::string, std::string>& session = {{"DISPLAY", ":0"}}) {
        return Run(TRAWLIX_SAMPLE_INSTALLER, "/S", session);
    }
    int Uninstall() { return Run(TRAWLIX_POSIX_UNINSTALLER, "/S", {}); }

    // Every file under the XDG folders and the desktop, as paths below the machine's root.
    std::vector<std::string> Files() {
        std::vector<std::string> found;
        for (const std::string& top : {data, config, desktop})
            if (fs::exists(top))
                for (const auto& entry : fs::recursive_directory_iterator(top))
                    if (!entry.is_directory() && entry.path().extension() != ".LNK")
                        found.push_back(fs::relative(entry.path(), root.path()).string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(DesktopEntries, EachLinkGetsTheEntryWinesMenuBuilderWrites) {
    ASSERT_EQ(Install(), 0);
    std::string wine = "env WINEPREFIX=\"" + prefix + "\" wine ";
    struct Row {
        std::string file;
        std::string text;
    };
    const Row rows[] = {
        {"data/applications/wine/Trawlix.desktop",
         WineEntry("Trawlix", wine + kLinkFolder + "Trawlix.LNK", "Link to Trawlix",
                   "C89C_Trawlix.0", "trawlix.exe")},
        {"data/applications/wine/Programs/Trawlix/- Trawlix.desktop",
         WineEntry("- Trawlix",
                   wine + kLinkFolder + "Programs\\\\\\\\Trawlix\\\\\\\\-\\\\ Trawlix.lnk",
                   "Link to Trawlix", "C89C_Trawlix.0", "trawlix.exe")},
        {"data/applications/wine/Programs/Trawlix/Trawlix readme.desktop",
         WineEntry("Trawlix readme",
                   wine + kLinkFolder + "Programs\\\\\\\\Trawlix\\\\\\\\Trawlix\\\\ readme.lnk",
                   "Link to Readme.txt file", "", "readme.txt")},
        {"data/applications/wine/Programs/Trawlix/Trawlix uninstall.desktop",
         WineEntry("Trawlix uninstall",
                   wine + kLinkFolder + "Programs\\\\\\\\Trawlix\\\\\\\\Trawlix\\\\ uninstall.lnk",
                   "Link to Uninstall file", "8ACB_uninstall.0", "uninstall.exe")},
        // The Desktop link's launcher starts the program itself.
        {"home/Desktop/Trawlix.desktop",
         WineEntry("Trawlix", wine + "C:\\\\\\\\Trawlix\\\\\\\\Trawlix.exe", "Link to Trawlix",
                   "C89C_Trawlix.0", "trawlix.exe")},
        {"data/desktop-directories/wine-wine.directory",
         "[Desktop Entry]\nType=Directory\nName=Wine\nIcon=wine\n"},
        {"data/desktop-directories/wine-Programs-Trawlix.directory",
         "[Desktop Entry]\nType=Directory\nName=Trawlix\nIcon=folder\n"},
        {"config/menus/applications-merged/wine-Programs-Trawlix-Trawlix readme.menu",
         "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
         "\"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
         "<Menu>\n  <Name>Applications</Name>\n"
         "  <Menu>\n    <Name>wine-wine</Name>\n    <Directory>wine-wine.directory</Directory>\n"
         "  <Menu>\n    <Name>wine-Programs</Name>\n"
         "    <Directory>wine-Programs.directory</Directory>\n"
         "  <Menu>\n    <Name>wine-Programs-Trawlix</Name>\n"
         "    <Directory>wine-Programs-Trawlix.directory</Directory>\n"
         "    <Include>\n      <Filename>wine-Programs-Trawlix-Trawlix readme.desktop</Filename>\n"
         "    </Include>\n  </Menu>\n  </Menu>\n  </Menu>\n</Menu>\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ReadAll(root.path() + "/" + row.file), row.text) << row.file;
    struct stat info;
    ASSERT_EQ(stat(desktop.c_str(), &info), 0);
    ASSERT_EQ(stat((desktop + "/Trawlix.desktop").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    std::vector<std::string> files = Files();
    size_t entries = 0;
    for (const std::string& file : files) {
        std::string path = root.path() + "/" + file;
        if (file.size() > 10 && (file.substr(file.size() - 8) == ".desktop" ||
                                 file.substr(file.size() - 10) == ".directory")) {
            ++entries;
            EXPECT_EQ(system(("desktop-file-validate '" + path + "' >&2").c_str()), 0) << file;
        }
    }
    // Eight links: seven menu entries and the launcher, in three menu folders.
    EXPECT_EQ(entries, 8u + 3u);
    for (const char* icon : {"C89C_Trawlix.0", "8ACB_uninstall.0"}) {
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        std::string path = data + "/icons/hicolor/32x32/apps/" + icon + ".png";
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
        EXPECT_EQ(image.width, 32u);
        EXPECT_EQ(image.height, 32u);
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << path;
    }
}

TEST_F(DesktopEntries, UninstallTakesOursAndWinesAwayAndKeepsTheRest) {
    std::string group = data + "/applications/wine/Programs/Trawlix";
    fs::create_directories(group);
    // Another prefix's entry under one of our names: the installer leaves it as it is.
    std::string foreign =
        WineEntry("Trawlix form", "env WINEPREFIX=\"/elsewhere\" wine-stable form.lnk",
                  "Link to registration form", "", "form.txt");
    std::ofstream(group + "/Trawlix form.desktop") << foreign;
    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(ReadAll(group + "/Trawlix form.desktop"), foreign);
    // The entries Wine's menu builder makes name its own loader; they are this link's all the same.
    std::string readme = group + "/Trawlix readme.desktop";
    std::string wine = ReadAll(readme);
    size_t loader = wine.find(" wine ");
    ASSERT_NE(loader, std::string::npos);
    std::ofstream(readme) << wine.replace(loader, 6, " wine-stable ");
    std::string mine = group + "/my own.desktop";
    std::ofstream(mine) << WineEntry("my own", "mine", "the user's", "C89C_Trawlix.0", "mine");

    ASSERT_EQ(Uninstall(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{
                           "data/applications/wine/Programs/Trawlix/Trawlix form.desktop",
                           "data/applications/wine/Programs/Trawlix/my own.desktop",
                           // Still named by the user's entry.
                           "data/icons/hicolor/32x32/apps/C89C_Trawlix.0.png"}));
    fs::remove(mine);
    fs::remove(group + "/Trawlix form.desktop");
    ASSERT_EQ(Install(), 0);
    ASSERT_EQ(Uninstall(), 0);
    EXPECT_EQ(Files(), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(data + "/applications/wine"));
}

// A folder or an entry that is a symbolic link is never written through: what it points to stays
// as it was, and the link stays a link.
TEST_F(DesktopEntries, NeverWritesThroughALink) {
    std::string outside = root.path() + "/outside";
    fs::create_directories(outside + "/folder");
    std::ofstream(outside + "/entry") << "someone's file";
    fs::create_directories(data + "/applications/wine");
    fs::create_directory_symlink(outside + "/folder", data + "/applications/wine/Programs");
    fs::create_symlink(outside + "/entry", data + "/applications/wine/Trawlix.desktop");
    fs::create_directories(data + "/icons/hicolor");
    fs::create_directory_symlink(outside + "/folder", data + "/icons/hicolor/32x32");
    ASSERT_EQ(Install(), 0);
    EXPECT_TRUE(fs::is_empty(outside + "/folder"));
    EXPECT_EQ(ReadAll(outside + "/entry"), "someone's file");
    EXPECT_TRUE(fs::is_symlink(data + "/applications/wine/Trawlix.desktop"));
    ASSERT_EQ(Uninstall(), 0);
    EXPECT_EQ(ReadAll(outside + "/entry"), "someone's file");
    EXPECT_TRUE(fs::is_symlink(data + "/applications/wine/Programs"));
}

// A link whose path climbs out of the Start Menu with ".." gets no entry: its folders would lead
// out of the XDG folders.
TEST_F(DesktopEntries, ALinkPathThatClimbsOutGetsNoEntry) {
    // Three levels up from applications/wine is the test's own folder, which is searched below.
    fs::create_directories(prefix +
                           "/drive_c/users/tester/AppData/Roaming/Microsoft/Windows/Start Menu");
    std::string climbing = "C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\"
                           "Start Menu\\..\\..\\..";
    for (const char* folder : {climbing.c_str(), "C:\\users\\tester\\Desktop\\.."}) {
        std::map<std::string, std::string> variables = {{"HOME", home},
                                                        {"USER", "tester"},
                                                        {"XDG_DATA_HOME", data},
                                                        {"XDG_CONFIG_HOME", config},
                                                        {"DISPLAY", ":0"}};
        RunResult run = RunInChild(TRAWLIX_SAMPLE_INSTALLER, prefix, [&] {
            for (const auto& [name, value] : variables)
                setenv(name.c_str(), value.c_str(), 1);
            CoInitialize(nullptr);
            return SUCCEEDED(CreateShortcut("C:\\x.exe", folder, "\\Out.lnk", "out")) ? 0 : 1;
        });
        ASSERT_EQ(run.exitCode, 0) << run.messages;
    }
    EXPECT_EQ(Files(), std::vector<std::string>());
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        EXPECT_NE(entry.path().extension(), ".desktop") << entry.path();
}

// A graphical session is any of the three variables a desktop sets; without one (a server, a
// container, ssh without X) and with no home for the XDG folders, nothing is written.
TEST_F(DesktopEntries, OnlyAGraphicalSessionGetsEntries) {
    struct Case {
        std::map<std::string, std::string> session;
        bool entries;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"XDG_CURRENT_DESKTOP", "GNOME"}}, true},
        {{}, false},
        {{{"DISPLAY", ":0"}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", "home"}},
         false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Install(c.session), 0);
        EXPECT_EQ(fs::exists(data + "/applications/wine/Trawlix.desktop"), c.entries)
            << c.session.size();
        EXPECT_EQ(Files().empty(), !c.entries);
        ASSERT_EQ(Uninstall(), 0);
        EXPECT_EQ(Files(), std::vector<std::string>());
    }
}

// Damaged programs, cut short or with bytes changed anywhere in their headers and resources:
// the reader gives whole pictures or none, never reads outside the file (the sanitize preset).
TEST(ProgramIcon, DamagedProgramsGiveWholePicturesOrNone) {
    std::string bytes = ReadAll(std::string(TRAWLIX_SAMPLE_DIR) + "/trawlix.exe");
    std::vector<uint8_t> program(bytes.begin(), bytes.end());
    std::vector<IconPicture> icons = ProgramIcons(program);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].width, 32);
    // The program's code and resources lie in its first part; the rest is padding.
    size_t span = std::min<size_t>(program.size(), 64 * 1024);
    for (size_t length = 0; length < span; length += 13) {
        std::vector<uint8_t> cut(program.begin(), program.begin() + long(length));
        for (const IconPicture& icon : ProgramIcons(cut))
            EXPECT_FALSE(icon.png.empty());
    }
    std::mt19937 random(22);
    std::vector<uint8_t> changed(program.begin(), program.begin() + long(span));
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> copy = changed;
        for (int i = 0; i < 4; ++i)
            copy[random() % span] = uint8_t(random());
        for (const IconPicture& icon : ProgramIcons(copy))
            EXPECT_FALSE(icon.png.empty());
    }
}

// An entry is this link's in this prefix whatever loader it names, and no other link's or
// prefix's, however alike their texts.
TEST(DesktopEntryText, AnEntryIsALinksOnlyWhenItsExecLaunchesThatLinkInThisPrefix) {
    std::string prefix;
    ASSERT_TRUE(QuotedPrefix("/home/u/.wine", &prefix));
    const std::string link = "C:\\users\\u\\Start Menu\\Trawlix.LNK";
    const std::string exec = "C:\\\\\\\\users\\\\\\\\u\\\\\\\\Start\\\\ Menu\\\\\\\\Trawlix.LNK";
    EXPECT_EQ(ExecLine(prefix, link), "Exec=env WINEPREFIX=\"/home/u/.wine\" wine " + exec);
    struct Case {
        std::string execLine;
        bool ours;
    };
    const Case cases[] = {
        {"Exec=env WINEPREFIX=\"/home/u/.wine\" wine " + exec, true},
        {"Exec=env WINEPREFIX=\"/home/u/.wine\" wine-stable " + exec, true},
        {"Exec=env WINEPREFIX=\"/home/u/.wine\" /usr/bin/wine " + exec + " ", true},
        {"Exec=env WINEPREFIX=\"/home/u/.wine2\" wine " + exec, false},
        {"Exec=env WINEPREFIX=\"/home/u\" wine " + exec, false},
        {"Exec=env WINEPREFIX=\"/home/u/.wine\" wine " + exec + " /extra", false},
        {"Exec=env WINEPREFIX=\"/home/u/.wine\" wine x " + exec, false},
        {"Exec=env WINEPREFIX=\"/home/u/.wine\" wine C:\\\\\\\\other\\\\\\\\" + exec, false},
        {"X-Exec=env WINEPREFIX=\"/home/u/.wine\" wine " + exec, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchesPath("[Desktop Entry]\nName=x\n" + c.execLine + "\nType=Application\n",
                               prefix, link),
                  c.ours)
            << c.execLine;
    // Inside the quotes the shell's specials are escaped, and the file doubles the escape.
    ASSERT_TRUE(QuotedPrefix("/a \"b\" $c `d` \\e", &prefix));
    EXPECT_EQ(prefix, "\"/a \\\\\"b\\\\\" \\\\$c \\\\`d\\\\` \\\\\\e\"");
    EXPECT_FALSE(QuotedPrefix("/a\nb", &prefix));
    EXPECT_EQ(ExecArgument("C:\\a b&c$d"), "C:\\\\\\\\a\\\\ b\\\\&c\\\\$d");
}

TEST(DesktopEntryText, IconKeysAreTheOnesWinesMenuBuilderNamesFilesBy) {
    EXPECT_EQ(IconKey(u"C:\\Trawlix\\Trawlix.exe"), 0xC89Cu);
    EXPECT_EQ(IconKey(u"C:\\Trawlix\\uninstall.exe"), 0x8ACBu);
    EXPECT_EQ(IconKey(u""), 0u);
}

// A 3 x 2 icon image (an odd width, so each row is padded) of every depth the format knows.
struct Pixel {
    uint8_t r, g, b, a;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::vector<uint8_t> Dib(int bits, const std::vector<Pixel>& pixels, const std::vector<bool>& mask,
                         const std::vector<Pixel>& palette) {
    const int w = 3, h = 2;
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + size_t(i)] = uint8_t(x >> (8 * i));
    };
    size_t stride = (size_t(w) * size_t(bits) + 31) / 32 * 4, maskStride = 4;
    std::vector<uint8_t> dib(40 + palette.size() * 4 + (stride + maskStride) * h, 0);
    put32(dib, 0, 40);
    put32(dib, 4, w);
    put32(dib, 8, 2 * h);
    dib[12] = 1;
    dib[14] = uint8_t(bits);
    put32(dib, 32, uint32_t(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        dib[40 + i * 4] = palette[i].b;
        dib[41 + i * 4] = palette[i].g;
        dib[42 + i * 4] = palette[i].r;
    }
    size_t pixelsAt = 40 + palette.size() * 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel& p = pixels[size_t(y * w + x)];
            uint8_t* row = dib.data() + pixelsAt + stride * size_t(h - 1 - y);
            uint8_t* maskRow = dib.data() + pixelsAt + stride * h + maskStride * size_t(h - 1 - y);
            if (mask[size_t(y * w + x)])
                maskRow[0] |= uint8_t(0x80 >> x);
            if (bits >= 24) {
                uint8_t* out = row + size_t(x) * size_t(bits / 8);
                out[0] = p.b, out[1] = p.g, out[2] = p.r;
                if (bits == 32)
                    out[3] = p.a;
                continue;
            }
            size_t index = 0;
            while (!(palette[index].r == p.r && palette[index].g == p.g && palette[index].b == p.b))
                ++index;
            size_t bit = size_t(x) * size_t(bits);
            row[bit / 8] |= uint8_t(index << (8 - bits - bit % 8));
        }
    return dib;
}

std::vector<Pixel> DecodedPng(const std::vector<uint8_t>& png, int* width, int* height) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<Pixel> pixels;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return pixels;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(image.width * image.height);
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    *width = int(image.width);
    *height = int(image.height);
    return pixels;
}

TEST(ProgramIcon, EveryDepthDecodesWithItsMaskOrItsAlpha) {
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        white{255, 255, 255, 255}, black{0, 0, 0, 255}, clear{255, 255, 255, 0};
    const std::vector<bool> corner = {false, false, true, false, false, false};
    const std::vector<bool> none(6, false);
    struct Case {
        int bits;
        std::vector<Pixel> in;
        std::vector<bool> mask;
        std::vector<Pixel> palette;
        std::vector<Pixel> out;
    };
    const std::vector<Pixel> colours = {red, green, white, blue, black, red};
    const std::vector<Pixel> masked = {red, green, clear, blue, black, red};
    const Case cases[] = {
        {1,
         {white, black, white, black, black, white},
         corner,
         {black, white},
         {white, black, clear, black, black, white}},
        {4, colours, corner, {black, red, green, blue, white}, masked},
        {8, colours, corner, {black, red, green, blue, white}, masked},
        {24, colours, corner, {}, masked},
        // Alpha that says anything rules over the mask; alpha all zero leaves it to the mask.
        {32,
         {red, {0, 255, 0, 128}, {255, 255, 255, 0}, blue, black, red},
         none,
         {},
         {red, {0, 255, 0, 128}, clear, blue, black, red}},
        {32,
         {{255, 0, 0, 0},
          {0, 255, 0, 0},
          {255, 255, 255, 0},
          {0, 0, 255, 0},
          {0, 0, 0, 0},
          {255, 0, 0, 0}},
         corner,
         {},
         masked},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib = Dib(c.bits, c.in, c.mask, c.palette);
        IconPicture picture;
        ASSERT_TRUE(IconImageToPng(dib.data(), dib.size(), &picture)) << c.bits;
        int width = 0, height = 0;
        std::vector<Pixel> decoded = DecodedPng(picture.png, &width, &height);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        EXPECT_TRUE(decoded == c.out) << c.bits << " bits";
        // Cut anywhere before its colour rows end, the image is refused, never read past.
        for (size_t cut = 0; cut < dib.size() - 8; ++cut)
            EXPECT_FALSE(IconImageToPng(dib.data(), cut, &picture)) << c.bits << " at " << cut;
        // And a PNG image in the resource comes out as the same picture.
        IconPicture again;
        ASSERT_TRUE(IconImageToPng(picture.png.data(), picture.png.size(), &again));
        EXPECT_TRUE(DecodedPng(again.png, &width, &height) == c.out);
        std::vector<uint8_t> cutPng(picture.png.begin(), picture.png.end() - 13);
        EXPECT_FALSE(IconImageToPng(cutPng.data(), cutPng.size(), &again));
    }
    std::vector<uint8_t> dib = Dib(4, colours, corner, {black, red, green, blue, white});
    // A palette index past the colours the header says it has.
    dib[32] = 2;
    IconPicture picture;
    EXPECT_FALSE(IconImageToPng(dib.data(), dib.size(), &picture));
}

} // namespace
