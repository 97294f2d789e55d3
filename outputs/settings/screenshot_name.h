// File names of a screenshot and the outside image converter that turns its bitmap into a
// PNG: where the converter is found and the argument vector it is started with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

#ifdef _WIN32
inline constexpr std::string_view kConverterName = "nconvert.exe";
inline constexpr char kSearchPathSeparator = ';';
#else
inline constexpr std::string_view kConverterName = "nconvert";
inline constexpr char kSearchPathSeparator = ':';
#endif

// imagePath followed by the capture file's name with its last extension replaced by ".bmp"
// (".bmp" appended when it has none). Should that bitmap or its PNG be the capture file
// itself, ".bmp" is appended to the whole name instead, so neither output ever replaces the
// capture log. No name without a capture file (empty currentPath or no file name in it).
std::optional<std::string> ScreenshotName(std::string_view imagePath, std::string_view currentPath);

// The PNG the converter writes for a bitmap: the same path with the last extension replaced
// by ".png" (appended when there is none).
std::string PngNameFor(std::string_view bitmapPath);

// The converter in the program's own directory, else the first one on the search path
// (a regular file with an execute permission); empty when there is none. Empty entries of the
// search path are skipped: the current directory is never searched.
std::string FindConverter(const std::string& programDir);
// The same with the search path given (the text of the PATH variable).
std::string FindConverter(const std::string& programDir, std::string_view searchPath);

// The converter's arguments after its name: PNG output, the window grey made transparent, at
// most 256 colours, no messages, the bitmap deleted afterwards. One argument per element, so a
// path with blanks or shell characters arrives whole.
std::vector<std::string> ConverterArguments(const std::string& bitmapPath);

}  // namespace orvanta
