// The command line both programs share (GNU style):
//   PROGRAM [--csv | --tlm | --summary] [--record N] [--output PATH] [--frame-log PATH]
//           [CAPTURE_LOG...]
//   PROGRAM --csv --follow [--stamp-arrival] [--output PATH] CAPTURE_LOG
//   PROGRAM --plot KEY[,KEY...] [CAPTURE_LOG...]
//   PROGRAM --list-fields | --help | --version
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

enum class RunMode { Window, Csv, Tlm, Summary, Json, Influx };

struct CommandLine {
    RunMode mode = RunMode::Window;
    bool help = false;
    bool version = false;
    bool follow = false;                  // --follow
    bool stampArrival = false;            // --stamp-arrival
    bool listFields = false;              // --list-fields
    std::optional<std::int32_t> record;   // --record N
    std::optional<std::string> output;    // --output PATH ("-": standard output)
    std::optional<std::string> frameLog;  // --frame-log PATH
    std::vector<std::string> logs;        // capture logs, in the order given
    std::vector<std::string> plot;        // --plot KEY[,KEY...]
};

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
