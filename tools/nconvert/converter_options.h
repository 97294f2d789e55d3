// The command line of the image converter: -out png, -transpcolor R G B, -colors N, -quiet,
// -D and one input bitmap, options in any order. "--" ends the options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvanta {

struct TransparentColour {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct ConverterOptions {
    std::optional<TransparentColour> transparent;
    std::optional<int> colours;  // 2 .. 256
    bool quiet = false;
    bool deleteInput = false;
    std::string input;
};

struct ParsedOptions {
    ConverterOptions options;
    std::string error;  // empty when the command line is valid
};

inline constexpr int kMinColours = 2;
inline constexpr int kMaxColours = 256;

ParsedOptions ParseConverterOptions(const std::vector<std::string>& arguments);

inline constexpr const char* kConverterUsage =
    "usage: nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] <bitmap>\n";

}  // namespace orvanta
