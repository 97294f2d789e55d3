#include "outputs/settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

using testing::ScratchDir;

// An image folder as these tests write it ("/" between names, "/srv" for an absolute one) in
// the form that LoadSettings gives on this system. On Windows "/" and "\\" are the same
// separator, and "/srv" lies on the drive of `programDir`.
std::string Folder(std::string path, const std::filesystem::path& programDir = {}) {
#ifdef _WIN32
    if (path.starts_with('/')) {
        path = programDir.root_name().string() + path;
    }
    std::replace(path.begin(), path.end(), '/', '\\');
#else
    static_cast<void>(programDir);
#endif
    return path;
}

struct SettingsCase {
    const char* name;
    std::optional<std::string> file;  // conf.ini bytes; none: no file
    // Expected image path: absolute as written, relative below the program's directory,
    // empty for the program's directory itself.
    std::string imagePath;
    bool visible;
};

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
        const ScratchDir program;
        if (c.file) {
            program.Write("conf.ini", *c.file);
        }
        const Settings settings = LoadSettings(program.Str());
        std::string expected = program.Str() + "/";
        if (!c.imagePath.empty()) {
            expected = c.imagePath.front() == '/' ? c.imagePath : expected + c.imagePath;
        }
        EXPECT_EQ(Folder(settings.ImagePath), Folder(expected, program.Path()));
        EXPECT_EQ(settings.ScreenshotVisible, c.visible);
        EXPECT_EQ(settings.FileRead, c.file.has_value());
        EXPECT_EQ(settings.SourcePath, program / "conf.ini");
    }
}

TEST(LoadSettings, DirectoryNamedConfIniKeepsTheDefaults) {
    const ScratchDir program;
    std::filesystem::create_directory(program / "conf.ini");
    const Settings settings = LoadSettings(program.Str());
    EXPECT_EQ(Folder(settings.ImagePath), Folder(program.Str() + "/"));
    EXPECT_TRUE(settings.ScreenshotVisible);
    EXPECT_FALSE(settings.FileRead);
}

TEST(LoadSettings, ProgramDirectoryWithFinalSeparatorGetsNoSecondOne) {
    const ScratchDir program;
    program.Write("conf.ini", "IMAGE_PATH=/srv/shots/\n");
    EXPECT_EQ(Folder(LoadSettings(program.Str() + "/").ImagePath),
              Folder("/srv/shots/", program.Path()));
    EXPECT_EQ(Folder(DefaultSettings(program.Str() + "/").ImagePath), Folder(program.Str() + "/"));
}

TEST(StationSettings, TableOfLines) {
    struct Case {
        const char* name;
        std::string text;
        StationSettings expected;
        std::vector<std::string> problems;
    };
    StationSettings full;
    full.Callsign = "DL1ABC/p";
    full.Latitude = 49.73145;
    full.Longitude = -8.95564;
    full.NoradId = 42017;
    full.SidsUrls = {"https://db.example.org/api/telemetry/", "http://team.example.net:8080/sids"};
    full.InfluxMeasurement = "Orvanta One";
    StationSettings south;
    south.Latitude = -90;
    south.Longitude = 180;
    const std::vector<Case> cases = {
        {"every key, any case, values keep case and inner blanks",
         "callsign = DL1ABC/p\nLatitude=49.73145\nLONGITUDE = -8.95564 \nnorad_id=42017\n"
         "SIDS_URL =  https://db.example.org/api/telemetry/   http://team.example.net:8080/sids \n"
         "Influx_Measurement = Orvanta One\n",
         full,
         {}},
        {"limits are readable", "LATITUDE=-90\r\nLONGITUDE=180\r\n", south, {}},
        {"empty values unset without a message", "CALLSIGN=X\nCALLSIGN=\nNORAD_ID=\n", {}, {}},
        {"unreadable values name the key and the line",
         "# station\nLATITUDE = 91\nLONGITUDE=east\rNORAD_ID = 42O17\nNORAD_ID=-5\n"
         "SIDS_URL=db.example.org\nSIDS_URL=https://ok.example.org/ ftp://x\nLATITUDE=1,5\n"
         "SIDS_URL=https://me:pw0rd@ok.example.org/t?key=K ftp://x\n",
         {},
         {"conf.ini line 2: LATITUDE \"91\"", "conf.ini line 3: LONGITUDE \"east\"",
          "conf.ini line 4: NORAD_ID \"42O17\"", "conf.ini line 5: NORAD_ID \"-5\"",
          "conf.ini line 6: SIDS_URL \"db.example.org\"",
          "conf.ini line 7: SIDS_URL \"https://ok.example.org/ ftp://x\"",
          "conf.ini line 8: LATITUDE \"1,5\"",
          // A URL's user, password and query stay out of the message.
          "conf.ini line 9: SIDS_URL \"https://ok.example.org/t ftp://x\""}},
        {"a bad value unsets a good one before it",
         "NORAD_ID=42017\nNORAD_ID=x\n",
         {},
         {"conf.ini line 2: NORAD_ID \"x\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = DefaultSettings("/opt/orvanta");
        ApplySettingsText(c.text, "/opt/orvanta", settings);
        const StationSettings& got = settings.Station;
        EXPECT_EQ(got.Callsign, c.expected.Callsign);
        EXPECT_EQ(got.Latitude, c.expected.Latitude);
        EXPECT_EQ(got.Longitude, c.expected.Longitude);
        EXPECT_EQ(got.NoradId, c.expected.NoradId);
        EXPECT_EQ(got.SidsUrls, c.expected.SidsUrls);
        EXPECT_EQ(got.InfluxMeasurement, c.expected.InfluxMeasurement);
        ASSERT_EQ(settings.Problems.size(), c.problems.size());
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(settings.Problems[i].rfind(c.problems[i], 0), 0U) << settings.Problems[i];
        }
        // The existing keys are untouched by the station keys.
        EXPECT_EQ(Folder(settings.ImagePath), Folder("/opt/orvanta/"));
        EXPECT_TRUE(settings.ScreenshotVisible);
    }
}

TEST(StationSettings, MessagesNameTheFileThatWasRead) {
    const ScratchDir program;
    program.Write("conf.ini", "SCREENSHOT=NO\nLATITUDE=100\n");
    const Settings settings = LoadSettings(program.Str());
    ASSERT_EQ(settings.Problems.size(), 1U);
    EXPECT_EQ(settings.Problems[0].rfind(program / "conf.ini" + " line 2: LATITUDE", 0), 0U)
        << settings.Problems[0];
    EXPECT_FALSE(settings.Station.Latitude);
    EXPECT_FALSE(settings.ScreenshotVisible);
}

}  // namespace
}  // namespace orvanta
