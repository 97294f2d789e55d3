// What the command line asks a run for, once read: the run's mode and every option's value.
// Plain data, filled by the options' descriptors (outputs/output_descriptor.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvanta {

// Sids: --sids or --sids-dry-run alone, sharing the frames without another output.
// Archive: --archive alone, an import without any other output.
// Output: the records output of a registered output that has no mode of its own here; the
// line's modeOption names it.
// CheckLimits: --check-limits alone, the limit lines without another output.
enum class RunMode { Window, Csv, Tlm, Summary, Json, Influx, Sids, Archive, Output, CheckLimits };

struct CommandLine {
    RunMode mode = RunMode::Window;
    std::string modeOption;  // the option that chose the mode ("--csv"); empty for the window
    bool help = false;
    bool version = false;
    bool follow = false;                   // --follow
    bool stampArrival = false;             // --stamp-arrival
    unsigned threads = 0;                  // --threads N (0: the machine's cores)
    bool listFields = false;               // --list-fields
    bool sids = false;                     // --sids
    bool sidsDryRun = false;               // --sids-dry-run
    bool checkLimits = false;              // --check-limits
    std::optional<std::int32_t> record;    // --record N
    std::optional<std::string> output;     // --output PATH ("-": standard output)
    std::optional<std::string> frameLog;   // --frame-log PATH
    std::optional<std::string> influxUrl;  // --influx-url URL
    std::vector<std::string> logs;         // capture logs, in the order given
    std::optional<std::string> archive;    // --archive PATH: import the frames there
    // --from-archive PATH: the archive's frames instead of capture logs (logs then holds
    // PATH alone); --since and --until in nanoseconds since 1970 (UTC).
    std::optional<std::string> fromArchive;
    // --from-satnogs NORAD_ID: the satellite's frames from the SatNOGS DB instead of capture
    // logs (logs then holds "satnogs:NORAD_ID" alone).
    std::optional<std::string> fromSatnogs;
    std::optional<std::int64_t> since, until;
    std::vector<std::string> plot;  // --plot KEY[,KEY...]
    // The toolkit's own options for the window (-style NAME, -stylesheet FILE, -platform NAME,
    // -qwindowgeometry GEOMETRY, -reverse), each name followed by its value, if any, as its own
    // argument; usage errors when no window opens.
    std::vector<std::string> windowOptions;
    // The values of options that have no member of their own (a flag's is empty), by name.
    std::map<std::string, std::string, std::less<>> values;
};

}  // namespace orvanta
