/*
 * Builds a screenshot's bitmap name from a capture log's name and finds the outside converter and
 * its arguments. ScreenshotName uses PngNameFor to test the PNG the converter would write.
 * FindConverter tests each candidate with IsExecutableFile and returns either the first path that
 * passes or an empty string.
 */
#include "outputs/settings/screenshot_name.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "outputs/atomic_file.h"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

bool IsExecutableFile(const fs::path& candidate) {
    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    // A status error, a missing file or anything that is not a regular file is refused; any one of
    // the three execute bits is enough, whoever holds it.
    if (error || !fs::is_regular_file(status)) {
        return false;
    }
    constexpr fs::perms anyExecute =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (status.permissions() & anyExecute) != fs::perms::none;
}

}  // namespace

std::optional<std::string> ScreenshotName(std::string_view imagePath,
                                          std::string_view currentPath) {
    const fs::path fileName = fs::path(currentPath).filename();
    if (fileName.empty() || fileName == "." || fileName == "..") {
        return std::nullopt;
    }
    fs::path bitmapName = fileName;
    bitmapName.replace_extension(".bmp");
    // imagePath is joined as text, so it must already end in a separator; for example, capture
    // "/data/log.txt" gives imagePath followed by "log.bmp".
    std::string bitmap = std::string(imagePath) + bitmapName.string();
    const std::string capture{currentPath};
    // For example, with capture "/shots/log.png" and imagePath "/shots/", "/shots/log.bmp" has the
    // capture as its PNG, so the name becomes "/shots/log.png.bmp".
    if (SameFile(bitmap, capture) || SameFile(PngNameFor(bitmap), capture)) {
        bitmap = std::string(imagePath) + fileName.string() + ".bmp";
    }
    return bitmap;
}

std::string PngNameFor(std::string_view bitmapPath) {
    fs::path png{bitmapPath};
    png.replace_extension(".png");
    return png.string();
}

std::string FindConverter(const std::string& programDir) {
    const char* searchPath = std::getenv("PATH");
    return FindConverter(programDir, searchPath != nullptr ? searchPath : std::string_view{});
}

std::string FindConverter(const std::string& programDir, std::string_view searchPath) {
    const fs::path own = fs::path(programDir) / kConverterName;
    if (IsExecutableFile(own)) {
        return own.string();
    }
    // Empty entries would mean the current directory; a program is never taken from there.
    while (!searchPath.empty()) {
        const std::size_t end = searchPath.find(kSearchPathSeparator);
        const std::string_view entry = searchPath.substr(0, end);
        if (!entry.empty()) {
            const fs::path candidate = fs::path(entry) / kConverterName;
            if (IsExecutableFile(candidate)) {
                return candidate.string();
            }
        }
        // Drops the entry and its separator; npos marks the last entry, so the whole rest is
        // dropped and the loop ends.
        searchPath.remove_prefix(end == std::string_view::npos ? searchPath.size() : end + 1);
    }
    return {};
}

std::vector<std::string> ConverterArguments(const std::string& bitmapPath) {
    return {"-out",    "png", "-transpcolor", "240", "240",     "240",
            "-colors", "256", "-quiet",       "-D",  bitmapPath};
}

}  // namespace orvanta
