/*
 * Reads conf.ini text line by line into a Settings value: each line with "=" is split into a
 * trimmed key, matched without regard to case, and its value. IMAGE_PATH and SCREENSHOT are set
 * here. Every other key goes to ApplyStationKey, which checks and stores station values and gives
 * the reason when one fails, so ApplyLine can add one capped message without URL secrets.
 * LoadSettings starts from defaults, refuses files over kSettingsFileLimit and hands the text to
 * ApplySettingsText, which also serves callers that hold the text already.
 */
#include "outputs/settings/settings_file.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/shown_text.h"

namespace orvanta {

namespace {

// The UTF-8 byte order mark some editors write first; it is removed so that it does not become
// part of the first key.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Only spaces and tabs are trimmed; CR and LF never reach here, because lines are split at them.
std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// ASCII-only upper-casing that ignores the locale; every other byte, UTF-8 ones included, must
// match exactly.
char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

// The lines that cannot be read told per settings text; the rest are counted.
constexpr std::size_t kProblemsTold = 10;

// A decimal number in [low, high], read without regard to the locale, or none.
std::optional<double> Degrees(std::string_view text, double low, double high) {
    // chars_format::fixed accepts digits with an optional point and leading minus, but no
    // exponent, plus sign or blank: "12.5" passes, while "1e2" and "+12" fail. NaN and infinities
    // are refused, and both bounds are inclusive.
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value) || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

bool ReadableUrl(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (url.size() > scheme.size() &&
            EqualsIgnoringCase(url.substr(0, scheme.size()), scheme)) {
            const char host = url[scheme.size()];
            return host != '/' && host != '?' && host != '#';
        }
    }
    return false;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // Bytes from 0x80 up count as printable, so UTF-8 values pass.
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            return true;
        }
    }
    return false;
}

// A SIDS_URL value as messages show it: each URL without its user, password, query and
// fragment, which may be secret.
std::string WithoutUrlSecrets(std::string_view value) {
    std::string shown;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t end = std::min(value.find_first_of(" \t", at), value.size());
        std::string_view word = value.substr(at, end - at);
        if (const std::size_t scheme = word.find("://"); scheme != std::string_view::npos) {
            word = word.substr(0, word.find_first_of("?#"));
            const std::size_t hostAt = scheme + 3;
            const std::size_t pathAt = std::min(word.find('/', hostAt), word.size());
            const std::size_t user = word.substr(0, pathAt).rfind('@');
            if (user != std::string_view::npos && user >= hostAt) {
                shown.append(word.substr(0, hostAt)).append(word.substr(user + 1));
            } else {
                shown.append(word);
            }
        } else {
            shown.append(word);
        }
        const std::size_t next = std::min(value.find_first_not_of(" \t", end), value.size());
        shown.append(value.substr(end, next - end));
        at = next;
    }
    return shown;
}

// Applies a station key's value; false (and the key unset) when it cannot be read, with the
// reason in `why`. An empty value unsets the key.
bool ApplyStationKey(std::string_view key, std::string_view value, StationSettings& station,
                     std::string& why, bool& known) {
    // known is cleared only when no key matches. Each known key clears its value first, so a later
    // line replaces an earlier one and a failed line leaves the key unset instead of at an earlier
    // value.
    known = true;
    if (EqualsIgnoringCase(key, "CALLSIGN")) {
        station.Callsign.clear();
        if (HasControlCharacter(value)) {
            why = "a callsign of printable characters";
            return false;
        }
        station.Callsign = value;
    } else if (EqualsIgnoringCase(key, "LATITUDE") || EqualsIgnoringCase(key, "LONGITUDE")) {
        const bool latitude = EqualsIgnoringCase(key, "LATITUDE");
        std::optional<double>& field = latitude ? station.Latitude : station.Longitude;
        field.reset();
        if (value.empty()) {
            return true;
        }
        field = latitude ? Degrees(value, -90, 90) : Degrees(value, -180, 180);
        if (!field) {
            why = latitude ? "decimal degrees from -90 to 90 (north positive)"
                           : "decimal degrees from -180 to 180 (east positive)";
            return false;
        }
    } else if (EqualsIgnoringCase(key, "NORAD_ID")) {
        station.NoradId.reset();
        if (value.empty()) {
            return true;
        }
        std::uint32_t number = 0;
        const char* end = value.data() + value.size();
        const auto [ptr, ec] = std::from_chars(value.data(), end, number);
        // Only digits filling the whole value, from 1 to 999999999, are accepted; "0", "-5", "12a"
        // and a number too large for uint32 all fail.
        if (ec != std::errc{} || ptr != end || value.front() == '+' || number == 0 ||
            number > 999'999'999) {
            why = "a catalogue number of digits only";
            return false;
        }
        station.NoradId = number;
    } else if (EqualsIgnoringCase(key, "SIDS_URL")) {
        station.SidsUrls.clear();
        std::vector<std::string> urls;
        std::size_t at = 0;
        while (at < value.size()) {
            const std::size_t start = value.find_first_not_of(" \t", at);
            if (start == std::string_view::npos) {
                break;
            }
            const std::size_t end = std::min(value.find_first_of(" \t", start), value.size());
            const std::string_view url = value.substr(start, end - start);
            if (!ReadableUrl(url) || HasControlCharacter(url)) {
                why = "http:// or https:// URLs separated by blanks";
                return false;
            }
            urls.emplace_back(url);
            at = end;
        }
        station.SidsUrls = std::move(urls);
    } else if (EqualsIgnoringCase(key, "SATNOGS_DB_URL")) {
        station.satnogsDbUrl.clear();
        if (value.empty()) {
            return true;
        }
        // Unlike SIDS_URL, this takes a single URL, so an inner blank fails.
        if (!ReadableUrl(value) || HasControlCharacter(value) ||
            value.find_first_of(" \t") != std::string_view::npos) {
            why = "an http:// or https:// URL";
            return false;
        }
        station.satnogsDbUrl = std::string(value);
    } else if (EqualsIgnoringCase(key, "SATNOGS_DB_TIMEOUT")) {
        station.satnogsDbTimeout.reset();
        if (value.empty()) {
            return true;
        }
        long seconds = 0;
        const char* end = value.data() + value.size();
        const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
        // "60" passes; "1.5" stops parsing at the point and fails, and a minus sign is parsed but
        // falls below the range.
        if (ec != std::errc{} || ptr != end || seconds < 1 || seconds > 3600) {
            why = "a number of seconds from 1 to 3600";
            return false;
        }
        station.satnogsDbTimeout = seconds;
    } else if (EqualsIgnoringCase(key, "INFLUX_MEASUREMENT")) {
        station.InfluxMeasurement.clear();
        // A line that begins with "#" is a comment to the server, and a name that ends in a
        // backslash is not read back whole.
        if (HasControlCharacter(value) || value.starts_with('#') || value.ends_with('\\')) {
            why =
                "a name of printable characters that neither begins with \"#\" nor ends in "
                "\"\\\"";
            return false;
        }
        // An empty value passes these checks and stores an empty name.
        station.InfluxMeasurement = value;
    } else {
        known = false;
    }
    return true;
}

void ApplyLine(std::string_view line, std::size_t number, std::string_view sourceName,
               const std::string& programDir, const std::string& defaultImageDir,
               Settings& settings) {
    // Only "#" in the first column starts a comment; a line without "=" is skipped without a
    // message.
    if (line.empty() || line.front() == '#') {
        return;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    const std::string_view value = TrimBlanks(line.substr(equals + 1));
    if (EqualsIgnoringCase(key, "IMAGE_PATH")) {
        if (value.empty()) {
            // An empty IMAGE_PATH returns to the default image folder, or to programDir when no
            // default is given.
            settings.ImagePath =
                WithFinalSeparator(defaultImageDir.empty() ? programDir : defaultImageDir);
            return;
        }
        std::filesystem::path directory{std::string(value)};
        // A relative path is taken from programDir (the configuration folder when LoadSettings
        // calls), not from the working directory.
        if (directory.is_relative()) {
            directory = std::filesystem::path(programDir) / directory;
        }
        settings.ImagePath = WithFinalSeparator(directory.string());
    } else if (EqualsIgnoringCase(key, "SCREENSHOT")) {
        // Any value other than YES in any case, empty included, sets ScreenshotVisible to false.
        settings.ScreenshotVisible = EqualsIgnoringCase(value, "YES");
    } else {
        std::string why;
        bool known = false;
        const bool read = ApplyStationKey(key, value, settings.Station, why, known);
        std::string problem;
        // Only a key handled by ApplyStationKey that failed gets a message; unknown keys pass
        // without one.
        if (!read && known) {
            const std::string where =
                std::string(sourceName) + " line " + std::to_string(number) + ": ";
            const std::string shown =
                EqualsIgnoringCase(key, "SIDS_URL") ? WithoutUrlSecrets(value) : std::string(value);
            settings.Problems.push_back(where + std::string(key) + " \"" + ShownText(shown) +
                                        "\" cannot be read; " + "it needs " + why +
                                        " and is left unset");
            problem = where + std::string(key) + " cannot be read";
        }
        // For these two keys the short problem, without the value, is stored on every line that
        // names them, so a later good line clears an earlier problem.
        if (EqualsIgnoringCase(key, "SIDS_URL")) {
            settings.Station.SidsUrlProblem = problem;
        } else if (EqualsIgnoringCase(key, "INFLUX_MEASUREMENT")) {
            settings.Station.InfluxMeasurementProblem = problem;
        }
    }
}

}  // namespace

std::string WithFinalSeparator(std::string directory) {
    constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    // Windows takes "/" as a separator too.
    const bool ends = !directory.empty() && (directory.back() == separator ||
                                             (separator == '\\' && directory.back() == '/'));
    if (!ends) {
        directory.push_back(separator);
    }
    return directory;
}

Settings DefaultSettings(const std::string& programDir) {
    Settings settings;
    settings.ImagePath = WithFinalSeparator(programDir);
    // SourcePath is the file LoadSettings opens, so this fixes where the settings are read from.
    settings.SourcePath = (std::filesystem::path(programDir) / kSettingsFileName).string();
    return settings;
}

void ApplySettingsText(std::string_view text, const std::string& programDir, Settings& settings,
                       std::string_view sourceName, const std::string& defaultImageDir) {
    if (text.starts_with(kUtf8Mark)) {
        text.remove_prefix(kUtf8Mark.size());
    }
    // Only the first few lines that cannot be read are told, then how many more there were.
    const std::size_t before = settings.Problems.size();
    std::size_t unsaid = 0;
    const auto countUnsaid = [&] {
        if (settings.Problems.size() > before + kProblemsTold) {
            ++unsaid;
            settings.Problems.pop_back();
        }
    };
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        // Lines end at LF, CR or CRLF: "a\r\nb" is two lines, "a\r\rb" three with an empty middle
        // one, and line numbers count the same way.
        const std::size_t end = text.find_first_of("\r\n");
        // A last line without a break is applied like the others; a trailing break ends the loop
        // without adding an empty line.
        if (end == std::string_view::npos) {
            ApplyLine(text, number, sourceName, programDir, defaultImageDir, settings);
            countUnsaid();
            break;
        }
        ApplyLine(text.substr(0, end), number, sourceName, programDir, defaultImageDir, settings);
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
        countUnsaid();
    }
    // For example, 14 bad lines give ten messages, then one saying 4 more lines cannot be read.
    if (unsaid > 0) {
        settings.Problems.push_back(std::string(sourceName) + ": " + std::to_string(unsaid) +
                                    (unsaid == 1 ? " more line" : " more lines") +
                                    " cannot be read");
    }
}

Settings LoadSettings(const std::string& programDir) {
    return LoadSettings(programDir, programDir);
}

Settings LoadSettings(const std::string& configDir, const std::string& defaultImageDir) {
    Settings settings = DefaultSettings(configDir);
    // The default image folder replaces what DefaultSettings set; an IMAGE_PATH line can still
    // override it.
    settings.ImagePath = WithFinalSeparator(defaultImageDir);
    std::error_code error;
    // A missing file, a directory or a status error gives the defaults without a message, and
    // FileRead stays false.
    if (!std::filesystem::is_regular_file(settings.SourcePath, error)) {
        return settings;
    }
    std::ifstream file(settings.SourcePath, std::ios::binary);
    if (!file) {
        return settings;
    }
    // A settings file is a few lines; a larger one is not read at all (nor held in memory).
    std::string text(kSettingsFileLimit + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        return settings;
    }
    // A short read sets fail but not bad, so the text is cut to what was read; reading one byte
    // past the limit is what shows an oversized file.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kSettingsFileLimit) {
        settings.Problems.push_back(settings.SourcePath + " is larger than " +
                                    std::to_string(kSettingsFileLimit / 1024 / 1024) +
                                    " MiB and is not read");
        return settings;
    }
    // Set before the lines are applied, so it stays true even when every line fails.
    settings.FileRead = true;
    ApplySettingsText(text, configDir, settings, settings.SourcePath, defaultImageDir);
    return settings;
}

}  // namespace orvanta
