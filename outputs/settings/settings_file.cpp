#include "outputs/settings/settings_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orvanta {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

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

void ApplyLine(std::string_view line, const std::string& programDir, Settings& settings) {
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
            settings.ImagePath = WithFinalSeparator(programDir);
            return;
        }
        std::filesystem::path directory{std::string(value)};
        if (directory.is_relative()) {
            directory = std::filesystem::path(programDir) / directory;
        }
        settings.ImagePath = WithFinalSeparator(directory.string());
    } else if (EqualsIgnoringCase(key, "SCREENSHOT")) {
        settings.ScreenshotVisible = EqualsIgnoringCase(value, "YES");
    }
}

}  // namespace

std::string WithFinalSeparator(std::string directory) {
    constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    if (directory.empty() || directory.back() != separator) {
        directory.push_back(separator);
    }
    return directory;
}

Settings DefaultSettings(const std::string& programDir) {
    Settings settings;
    settings.ImagePath = WithFinalSeparator(programDir);
    settings.SourcePath = (std::filesystem::path(programDir) / kSettingsFileName).string();
    return settings;
}

void ApplySettingsText(std::string_view text, const std::string& programDir, Settings& settings) {
    if (text.starts_with(kUtf8Mark)) {
        text.remove_prefix(kUtf8Mark.size());
    }
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            ApplyLine(text, programDir, settings);
            break;
        }
        ApplyLine(text.substr(0, end), programDir, settings);
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
}

Settings LoadSettings(const std::string& programDir) {
    Settings settings = DefaultSettings(programDir);
    std::error_code error;
    if (!std::filesystem::is_regular_file(settings.SourcePath, error)) {
        return settings;
    }
    std::ifstream file(settings.SourcePath, std::ios::binary);
    if (!file) {
        return settings;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return settings;
    }
    settings.FileRead = true;
    ApplySettingsText(text, programDir, settings);
    return settings;
}

}  // namespace orvanta
