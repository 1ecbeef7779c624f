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

#include "posix/shell/program_icon.h"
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

} // namespace
