// The optional settings file conf.ini in the program's directory, read once at start. It
// decides where screenshots go (IMAGE_PATH) and whether the screenshot button shows
// (SCREENSHOT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_limits.h"

namespace orvanta {

inline constexpr std::string_view kSettingsFileName = "conf.ini";
// A larger settings file is not read.
inline constexpr std::size_t kSettingsFileLimit = std::size_t{1} << 20;

// The station's own settings, for what it shares and exports. Each is unset (empty) unless a
// line of conf.ini gave it a readable value.
struct StationSettings {
    std::string Callsign;                  // CALLSIGN
    std::optional<double> Latitude;        // LATITUDE, decimal degrees, north positive
    std::optional<double> Longitude;       // LONGITUDE, decimal degrees, east positive
    std::optional<std::uint32_t> NoradId;  // NORAD_ID, the satellite's catalogue number
    std::vector<std::string> SidsUrls;     // SIDS_URL, one or more URLs separated by blanks
    std::string InfluxMeasurement;         // INFLUX_MEASUREMENT
    // SATNOGS_DB_URL: the SatNOGS DB that --from-satnogs and File > Download from SatNOGS
    // read (its address, without /api/...); empty: the public one.
    std::string satnogsDbUrl;
    // SATNOGS_DB_TIMEOUT: the seconds one request to the SatNOGS DB may take, 1 to 3600.
    std::optional<long> satnogsDbTimeout;
    // "conf.ini line 5: SIDS_URL cannot be read" when the last SIDS_URL (or
    // INFLUX_MEASUREMENT) line had a value that could not be read, else empty: the key was
    // set, and what needs it must not go on with the default in its place.
    std::string SidsUrlProblem;
    std::string InfluxMeasurementProblem;
};

struct Settings {
    // Directory of the screenshots; always ends in a separator.
    std::string ImagePath;
    // Command1, the screenshot button.
    bool ScreenshotVisible = true;
    StationSettings Station;
    // The conf.ini that was looked for, and whether it was found and read.
    std::string SourcePath;
    bool FileRead = false;
    // One message per line whose value could not be read, naming the file, the line number
    // and the key; that key is then unset.
    std::vector<std::string> Problems;
    // The fields' limits of limits.ini (outputs/settings/limits_file.h), which the program
    // reads beside this file; empty without one.
    LimitSet limits;
};

// A directory text with a final separator (one is added when missing).
std::string WithFinalSeparator(std::string directory);

// The program's directory with a final separator and the button visible.
Settings DefaultSettings(const std::string& programDir);

// Applies the lines of a settings text on top of `settings`. Lines end at CR, LF or CR LF;
// empty lines and lines beginning with "#" are skipped, and so are lines without "=". The key
// (before the first "=") matches IMAGE_PATH or SCREENSHOT ignoring letter case; key and value
// lose blanks and tabs at both ends, and the value keeps its letter case. Later lines win.
// A relative IMAGE_PATH is taken from `programDir` (the folder of the conf.ini); an empty one
// restores defaultImageDir (programDir when that is empty).
// The station keys (CALLSIGN, LATITUDE, LONGITUDE, NORAD_ID, SIDS_URL, INFLUX_MEASUREMENT) are
// matched the same way; their values keep their blanks inside. An empty value unsets the key;
// a value that cannot be read unsets it too and adds a message to Problems, which names
// `sourceName` (the file) and the line number (lines counted from 1); past the first ten, the
// lines that cannot be read are only counted, in one last message.
void ApplySettingsText(std::string_view text, const std::string& programDir, Settings& settings,
                       std::string_view sourceName = kSettingsFileName,
                       const std::string& defaultImageDir = {});

// Reads programDir/conf.ini when it exists; a missing or unreadable file leaves the defaults.
Settings LoadSettings(const std::string& programDir);
// Reads configDir/conf.ini: a relative IMAGE_PATH is taken from configDir, and screenshots go
// to defaultImageDir unless IMAGE_PATH says otherwise.
Settings LoadSettings(const std::string& configDir, const std::string& defaultImageDir);

}  // namespace orvanta
