// The command line both programs share (GNU style), read by the options' descriptors
// (apps/common/general_options.h, every output's in outputs/<name>/); its forms are those of
// UsageText (--help).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/run_options.h"

namespace orvanta {

struct ParsedCommandLine {
    CommandLine line;
    std::string error;  // a usage error; empty when the line is valid
};

// Reads the arguments after the program name. Options and capture logs may come in any
// order; "--" ends the options. Values follow as the next argument or after "=".
ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args);

// The text of --help.
std::string UsageText(std::string_view program, std::string_view description);

}  // namespace orvanta
