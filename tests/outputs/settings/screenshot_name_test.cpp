#include "outputs/settings/screenshot_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "outputs/atomic_file.h"
#include "tests/common/environment.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

struct NameCase {
    const char* imagePath;
    const char* currentPath;
    const char* expected;  // nullptr: no name
};

TEST(ScreenshotName, TableOfCaptureFiles) {
    const NameCase cases[] = {
        {"/srv/decoder/", "/data/op/logs/beacon_0727.txt", "/srv/decoder/beacon_0727.bmp"},
        {"/srv/my shots/", "/data/op/pass logs/beacon 0727.txt", "/srv/my shots/beacon 0727.bmp"},
        {"/srv/shots/", "/data/op/logs/capture", "/srv/shots/capture.bmp"},
        {"/srv/shots/", "/data/op/logs.d/capture", "/srv/shots/capture.bmp"},
        {"/srv/shots/", "/data/op/logs/pass.2024.txt", "/srv/shots/pass.2024.bmp"},
        {"/srv/txt files/txt/", "/txt/logtxt.txt", "/srv/txt files/txt/logtxt.bmp"},
        {"/srv/shots/", "/data/op/logs/BEACON.TXT", "/srv/shots/BEACON.bmp"},
        {"/srv/shots/", "/data/op/logs/.capture", "/srv/shots/.capture.bmp"},
        {"/srv/shots/", "relative/beacon.log", "/srv/shots/beacon.bmp"},
        {"/srv/shots/", "", nullptr},
        {"/srv/shots/", "/data/op/logs/", nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.currentPath);
        const std::optional<std::string> name = ScreenshotName(c.imagePath, c.currentPath);
        if (c.expected == nullptr) {
            EXPECT_FALSE(name.has_value());
            continue;
        }
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(*name, c.expected);
        EXPECT_EQ(fs::path(*name).parent_path(), fs::path(c.imagePath).parent_path());
    }
}

// A capture log that already carries the bitmap's or the PNG's name, in the image directory
// itself (also spelled differently), keeps its name whole and gets ".bmp" behind it.
TEST(ScreenshotName, NeverNamesTheCaptureLogItself) {
    const ScratchDir dir;
    for (const char* logName : {"capture.bmp", "capture.png"}) {
        SCOPED_TRACE(logName);
        const std::string log = dir.Write(logName, "pdu_length = 1\n");
        for (const std::string& imagePath : {dir.Str() + "/", dir.Str() + "/./"}) {
            const std::optional<std::string> name = ScreenshotName(imagePath, log);
            ASSERT_TRUE(name.has_value());
            EXPECT_EQ(*name, imagePath + logName + ".bmp");
            EXPECT_FALSE(SameFile(*name, log));
            EXPECT_FALSE(SameFile(PngNameFor(*name), log));
        }
        // The same name in another directory replaces nothing and stays as it is.
        EXPECT_EQ(ScreenshotName("/srv/shots/", log), "/srv/shots/capture.bmp");
    }
}

TEST(ScreenshotName, PngNameReplacesTheLastExtension) {
    EXPECT_EQ(PngNameFor("/srv/my shots/beacon 0727.bmp"), "/srv/my shots/beacon 0727.png");
    EXPECT_EQ(PngNameFor("/srv/shots/BEACON.BMP"), "/srv/shots/BEACON.png");
    EXPECT_EQ(PngNameFor("/srv/shots.d/capture"), "/srv/shots.d/capture.png");
    EXPECT_EQ(PngNameFor("/srv/shots/capture.bmp.bmp"), "/srv/shots/capture.bmp.png");
}

TEST(ScreenshotName, ConverterArgumentsKeepThePathWhole) {
    const std::string bitmap = "/srv/my shots/beacon 0727; rm -rf $HOME.bmp";
    const std::vector<std::string> expected = {"-out",   "png", "-transpcolor", "240",
                                               "240",    "240", "-colors",      "256",
                                               "-quiet", "-D",  bitmap};
    EXPECT_EQ(ConverterArguments(bitmap), expected);
}

class FindConverterTest : public ::testing::Test {
  protected:
    // A converter stand-in in dir (made when missing), executable or not.
    std::string Place(const std::string& dir, bool executable) const {
        fs::create_directories(root_ / dir);
        const std::string path = (root_.Path() / dir / kConverterName).string();
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        fs::permissions(path, executable ? fs::perms::owner_all
                                         : fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }
    std::string Dir(const std::string& dir) const { return root_ / dir; }

    ScratchDir root_{"orvanta converter "};
};

TEST_F(FindConverterTest, OwnDirectoryComesBeforeTheSearchPath) {
    const std::string own = Place("program", true);
    Place("bin", true);
    EXPECT_EQ(FindConverter(Dir("program"), Dir("bin")), own);
}

TEST_F(FindConverterTest, SearchPathGivesTheFirstExecutableFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows file is a program by its name, not by a permission";
#endif
    Place("program", false);  // not executable: passed over
    Place("plain", false);
    fs::create_directories(root_.Path() / "dir" / kConverterName);  // a directory of that name
    const std::string wanted = Place("bin two", true);
    Place("bin three", true);
    const std::string searchPath = "::" + Dir("missing") + ":" + Dir("plain") + ":" + Dir("dir") +
                                   ":" + Dir("bin two") + ":" + Dir("bin three");
    EXPECT_EQ(FindConverter(Dir("program"), searchPath), wanted);
    EXPECT_EQ(FindConverter(Dir("program"), Dir("plain") + ":" + Dir("dir")), "");
    EXPECT_EQ(FindConverter(Dir("program"), ""), "");
}

TEST_F(FindConverterTest, ReadsThePathVariable) {
    const std::string onPath = Place("bin", true);
    fs::create_directories(root_ / "program");
    const char* old = std::getenv("PATH");
    const std::string saved = old != nullptr ? old : "";
    testing::SetEnvironment("PATH", Dir("empty") + kSearchPathSeparator + Dir("bin"));
    const std::string found = FindConverter(Dir("program"));
    testing::SetEnvironment("PATH", saved);
    EXPECT_EQ(found, onPath);
}

}  // namespace
}  // namespace orvanta
