// A conf.ini of garbage leaves every setting at its default.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "outputs/settings/settings_file.h"

namespace orvanta::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(BadInputSettings, ConfIniOfGarbageKeepsTheDefaults) {
    // mkdtemp rewrites the trailing XXXXXX of the pattern in place. That makes pattern the path of
    // a new, empty directory, which serves as the program folder for every case. A null return
    // means no directory could be made, and the test stops there.
    std::string pattern = (fs::temp_directory_path() / "orvanta-conf-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string programDir = pattern;
    const Settings defaults = DefaultSettings(programDir);

    // The fixed seed gives the same 64 KiB of noise on every run, so a failing case can be
    // reproduced. Masking each 32-bit draw with 255 keeps only its low byte.
    std::mt19937 random(11);
    std::string noise;
    for (int i = 0; i < 65536; ++i) {
        noise.push_back(static_cast<char>(random() & 255U));
    }
    // Each case is a whole conf.ini that must yield no setting. The cases cover raw bytes,
    // embedded NULs, one huge line with no line end, near-miss key spellings with mixed line ends,
    // and separators with nothing around them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"random bytes", noise},
        {"NUL bytes", std::string(4096, '\0')},
        {"a 1 MiB line without a line end", std::string(1 << 20, '=')},
        {"keys that only look like the real ones",
         "IMAGE_PATH\r#SCREENSHOT=NO\r\nIMAGE\0PATH=x\nSCREENSHOTS=NO\n_IMAGE_PATH=/x\n"
         "IMAGE_PATH:=x\rSCREEN SHOT=NO\n\xEF\xBB\xBF\xEF\xBB\xBFSCREENSHOT=NO\n"s},
        {"lines of separators alone", "=\r\n==\r\n \r\n\r\r\n\n= = =\r\n"},
    };
    // Each case rewrites conf.ini in binary mode with truncation, so nothing from an earlier,
    // longer case lingers. The inner braces close the stream before LoadSettings opens the file.
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        {
            std::ofstream out(fs::path(programDir) / kSettingsFileName,
                              std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            ASSERT_TRUE(out.good());
        }
        const Settings settings = LoadSettings(programDir);
        // FileRead stays true because the bytes were read. The default checks that follow show
        // that none of the bytes became a setting.
        EXPECT_TRUE(settings.FileRead);
        EXPECT_EQ(settings.ImagePath, defaults.ImagePath);
        EXPECT_EQ(settings.ScreenshotVisible, defaults.ScreenshotVisible);
    }

    // A conf.ini that is a directory is not read at all.
    fs::remove(fs::path(programDir) / kSettingsFileName);
    // The settings name now exists, but as a directory, so LoadSettings cannot read it and reports
    // FileRead false.
    fs::create_directory(fs::path(programDir) / kSettingsFileName);
    const Settings settings = LoadSettings(programDir);
    EXPECT_FALSE(settings.FileRead);
    EXPECT_EQ(settings.ImagePath, defaults.ImagePath);
    EXPECT_TRUE(settings.ScreenshotVisible);

    // The error_code overload of remove_all does not throw, so a failed cleanup cannot fail the
    // test.
    std::error_code ec;
    fs::remove_all(programDir, ec);
}

}  // namespace
}  // namespace orvanta::test
