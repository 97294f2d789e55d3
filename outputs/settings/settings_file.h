// The optional settings file conf.ini in the program's directory, read once at start. It
// decides where screenshots go (IMAGE_PATH) and whether the screenshot button shows
// (SCREENSHOT).
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

inline constexpr std::string_view kSettingsFileName = "conf.ini";

struct Settings {
    // Directory of the screenshots; always ends in a separator.
    std::string ImagePath;
    // Command1, the screenshot button.
    bool ScreenshotVisible = true;
    // The conf.ini that was looked for, and whether it was found and read.
    std::string SourcePath;
    bool FileRead = false;
};

// A directory text with a final separator (one is added when missing).
std::string WithFinalSeparator(std::string directory);

// The program's directory with a final separator and the button visible.
Settings DefaultSettings(const std::string& programDir);

// Applies the lines of a settings text on top of `settings`. Lines end at CR, LF or CR LF;
// empty lines and lines beginning with "#" are skipped, and so are lines without "=". The key
// (before the first "=") matches IMAGE_PATH or SCREENSHOT ignoring letter case; key and value
// lose blanks and tabs at both ends, and the value keeps its letter case. Later lines win.
// A relative IMAGE_PATH is taken from the program's directory; an empty one restores it.
void ApplySettingsText(std::string_view text, const std::string& programDir, Settings& settings);

// Reads programDir/conf.ini when it exists; a missing or unreadable file leaves the defaults.
Settings LoadSettings(const std::string& programDir);

}  // namespace orvanta
