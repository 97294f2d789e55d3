/*
 * Parses the converter's arguments in one pass into ParsedOptions, returning at the first problem
 * with a message in error and the options gathered up to that point. Options may come before or
 * after the single input. After "--", every argument is taken as the input, even one beginning
 * with '-'. A repeated option keeps its last value. A missing -out or a missing input is reported
 * only after all arguments have been read.
 */
#include "tools/nconvert/converter_options.h"

#include <charconv>
#include <string_view>

namespace orvanta {

namespace {

// The whole text must be a decimal number in [low, high]. "12a" fails because from_chars stops
// before the end, "300" fails the 255 bound, "+5" fails because from_chars takes no plus sign, and
// an empty text fails.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

bool IsPng(std::string_view text) {
    if (text.size() != 3) {
        return false;
    }
    const auto lower = [](char c) {
        // ASCII only: adding 32 turns 'A'..'Z' into 'a'..'z', so "PNG" and "Png" both match.
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    return lower(text[0]) == 'p' && lower(text[1]) == 'n' && lower(text[2]) == 'g';
}

}  // namespace

ParsedOptions ParseConverterOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    ConverterOptions& options = parsed.options;
    bool formatGiven = false;
    bool optionsEnded = false;
    bool inputGiven = false;
    const std::size_t count = arguments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& argument = arguments[i];
        // True when fewer than `needed` arguments follow position i. For example, with 3 arguments
        // and i = 1, missing(3) holds because 1 + 3 >= 3.
        const auto missing = [&](std::size_t needed) { return i + needed >= count; };
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "-out") {
            if (missing(1)) {
                parsed.error = "-out needs a format";
                return parsed;
            }
            // The ++i consumes the format, so the loop does not read it again as the input.
            if (!IsPng(arguments[++i])) {
                parsed.error = "unsupported output format: " + arguments[i] + " (only png)";
                return parsed;
            }
            formatGiven = true;
        } else if (!optionsEnded && argument == "-transpcolor") {
            if (missing(3)) {
                parsed.error = "-transpcolor needs three values (red green blue)";
                return parsed;
            }
            std::uint8_t channels[3] = {};
            for (std::uint8_t& channel : channels) {
                // Each ++i consumes one value in turn, so the error names the exact value that
                // failed.
                const std::optional<int> value = WholeNumber(arguments[++i], 0, 255);
                if (!value) {
                    parsed.error =
                        "-transpcolor: not a colour value from 0 to 255: " + arguments[i];
                    return parsed;
                }
                channel = static_cast<std::uint8_t>(*value);
            }
            options.transparent = TransparentColour{channels[0], channels[1], channels[2]};
        } else if (!optionsEnded && argument == "-colors") {
            if (missing(1)) {
                parsed.error = "-colors needs a number of colours";
                return parsed;
            }
            options.colours = WholeNumber(arguments[++i], kMinColours, kMaxColours);
            if (!options.colours) {
                parsed.error = "-colors: not a number of colours from 2 to 256: " + arguments[i];
                return parsed;
            }
        } else if (!optionsEnded && argument == "-quiet") {
            options.quiet = true;
        } else if (!optionsEnded && argument == "-D") {
            options.deleteInput = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            parsed.error = "unknown option: " + argument;
            return parsed;
        } else if (inputGiven) {
            parsed.error = "more than one input file: " + argument;
            return parsed;
        } else {
            options.input = argument;
            inputGiven = true;
        }
    }
    if (!formatGiven) {
        parsed.error = "no output format given (-out png)";
    } else if (!inputGiven || options.input.empty()) {
        parsed.error = "no input file given";
    }
    return parsed;
}

}  // namespace orvanta
