/*
 * Reads the limits file from the configuration folder and passes its text to ParseLimitsText. Each
 * refusal returns a LimitSet with only one message naming the path, so the caller applies no
 * limits but can say why. A missing file, or one whose status cannot be read, gives an empty set
 * and no message.
 */
#include "outputs/settings/limits_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace orvanta {

LimitSet LoadLimits(const std::string& configDir, const TelemetryProfile& profile,
                    const SiblingProfiles& siblings) {
    namespace fs = std::filesystem;
    const std::string path = (fs::path(configDir) / kLimitsFileName).string();
    LimitSet refused;
    const auto refuse = [&](const std::string& why) {
        refused.problems.push_back(path + " " + why + "; no limits are applied");
        return refused;
    };
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        return {};
    }
    if (fs::is_directory(status)) {
        return refuse("is a directory");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return refuse("cannot be read: " + std::generic_category().message(errno));
    }
    // A limits file is a few dozen lines; a larger one is not held in memory.
    std::string text(kLimitsFileLimit + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        return refuse("cannot be read");
    }
    // A short read sets eof and fail but not bad, so the text is cut to the bytes actually read;
    // reading one byte past the limit is what shows an oversized file.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kLimitsFileLimit) {
        return refuse("is larger than " + std::to_string(kLimitsFileLimit / 1024 / 1024) + " MiB");
    }
    // Tab, CR and LF are allowed; any other byte below 0x20 or DEL makes the file not text. Bytes
    // from 0x80 up pass, so UTF-8 text is accepted.
    const auto control = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7f;
    };
    if (std::any_of(text.begin(), text.end(), control)) {
        return refuse("is not a text file");
    }
    return ParseLimitsText(text, profile, siblings, path);
}

}  // namespace orvanta
