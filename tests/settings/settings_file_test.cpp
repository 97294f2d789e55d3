/*
 * Checks LoadSettings against a conf.ini placed in a fresh program directory. A table covers the
 * file's contents: key case, blanks and tabs, line-end styles, later lines overriding earlier
 * ones, the added final separator, and which SCREENSHOT values show screenshots. Two further tests
 * cover a directory named conf.ini and a program path that already ends in a separator. Each case
 * gets its own scratch directory, so no file carries over between cases.
 */
#include "outputs/settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

using testing::ScratchDir;

// One row of the table: a name for the trace, the file's bytes, and the expected ImagePath and
// ScreenshotVisible.
struct SettingsCase {
    const char* name;
    std::optional<std::string> file;  // conf.ini bytes; none: no file
    // Expected image path: absolute as written, relative below the program's directory,
    // empty for the program's directory itself.
    std::string imagePath;
    // Expected ScreenshotVisible. In the rows, only yes in any case (blanks trimmed) or a missing
    // SCREENSHOT key gives true.
    bool visible;
};

// Rows run in order, and SCOPED_TRACE names the failing row.
TEST(LoadSettings, TableOfFiles) {
    const SettingsCase cases[] = {
        {"no file", std::nullopt, "", true},
        {"empty file", "", "", true},
        {"comments", "#IMAGE_PATH=/srv/a\n#SCREENSHOT=NO\n", "", true},
        {"# after blanks is a key", "  #SCREENSHOT=NO\n # IMAGE_PATH = /srv/a\n", "", true},
        {"keys ignore case", "image_path=/srv/shots/\nScreenShot=no\n", "/srv/shots/", false},
        {"blanks around key and value", "  IMAGE_PATH  =  /srv/shots/  \n", "/srv/shots/", true},
        {"tabs around key and value", "\tSCREENSHOT\t=\tNO\t\n\tIMAGE_PATH\t= \t/srv/t/\t\n",
         "/srv/t/", false},
        {"later lines win",
         "IMAGE_PATH=/srv/a/\nSCREENSHOT=NO\nIMAGE_PATH=/srv/b/\nSCREENSHOT=yes\n", "/srv/b/",
         true},
        {"LF lines", "IMAGE_PATH=/srv/lf\nSCREENSHOT=NO\n", "/srv/lf/", false},
        {"CR LF lines", "IMAGE_PATH=/srv/crlf\r\nSCREENSHOT=NO\r\n", "/srv/crlf/", false},
        {"CR lines", "IMAGE_PATH=/srv/cr\rSCREENSHOT=NO\r", "/srv/cr/", false},
        {"no final line end", "SCREENSHOT=NO", "", false},
        {"value keeps its case", "IMAGE_PATH = /Srv/Mixed Case/\n", "/Srv/Mixed Case/", true},
        {"missing separator added", "IMAGE_PATH=/srv/shots\n", "/srv/shots/", true},
        {"further = in the value", "IMAGE_PATH=/srv/a=b\n", "/srv/a=b/", true},
        {"relative path below the program", "IMAGE_PATH=shots\n", "shots/", true},
        {"empty path restores the default", "IMAGE_PATH=/srv/a/\nIMAGE_PATH=\n", "", true},
        {"lines without = skipped", "IMAGE_PATH /srv/a\nSCREENSHOT NO\n", "", true},
        {"other keys ignored", "IMAGE_PATHS=/srv/a\nSCREEN SHOT=NO\nX=1\n", "", true},
        {"UTF-8 mark before the first key", "\xEF\xBB\xBFSCREENSHOT=NO\n", "", false},
        {"SCREENSHOT yes", "SCREENSHOT=yes\n", "", true},
        {"SCREENSHOT YES", "SCREENSHOT=NO\nSCREENSHOT = YES \n", "", true},
        {"SCREENSHOT maybe", "SCREENSHOT = maybe\n", "", false},
        {"SCREENSHOT empty", "SCREENSHOT=\n", "", false},
        {"SCREENSHOT YESS", "SCREENSHOT=YESS\n", "", false},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per row, removed at the end of the iteration, so one row's conf.ini
        // never reaches the next.
        const ScratchDir program;
        if (c.file) {
            program.Write("conf.ini", *c.file);
        }
        const Settings settings = LoadSettings(program.Str());
        // The default is the program directory plus "/". A relative table path is appended to it,
        // and an absolute one replaces it. For example, "shots/" becomes "<dir>/shots/", while
        // "/srv/b/" stays as written.
        std::string expected = program.Str() + "/";
        if (!c.imagePath.empty()) {
            expected = c.imagePath.front() == '/' ? c.imagePath : expected + c.imagePath;
        }
        EXPECT_EQ(settings.ImagePath, expected);
        EXPECT_EQ(settings.ScreenshotVisible, c.visible);
        // FileRead is true whenever conf.ini exists, even when it is empty or holds only comments.
        EXPECT_EQ(settings.FileRead, c.file.has_value());
        // SourcePath names dir/conf.ini even when no file is there.
        EXPECT_EQ(settings.SourcePath, program / "conf.ini");
    }
}

// A directory at the settings path counts as no file: defaults are kept and FileRead is false.
TEST(LoadSettings, DirectoryNamedConfIniKeepsTheDefaults) {
    const ScratchDir program;
    std::filesystem::create_directory(program / "conf.ini");
    const Settings settings = LoadSettings(program.Str());
    EXPECT_EQ(settings.ImagePath, program.Str() + "/");
    EXPECT_TRUE(settings.ScreenshotVisible);
    EXPECT_FALSE(settings.FileRead);
}

// A program path ending in "/" gets no second one. For example, "<dir>/" stays "<dir>/" and does
// not become "<dir>//".
TEST(LoadSettings, ProgramDirectoryWithFinalSeparatorGetsNoSecondOne) {
    const ScratchDir program;
    program.Write("conf.ini", "IMAGE_PATH=/srv/shots/\n");
    EXPECT_EQ(LoadSettings(program.Str() + "/").ImagePath, "/srv/shots/");
    EXPECT_EQ(DefaultSettings(program.Str() + "/").ImagePath, program.Str() + "/");
}

}  // namespace
}  // namespace orvanta
