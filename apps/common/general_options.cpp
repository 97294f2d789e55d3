/*
 * Defines the options that belong to no output and merges them with every registered output's
 * options into the one list the parser and --help use. Each value-taking option has an apply
 * function that checks the text and stores it in the CommandLine, either in a member of its own or
 * in the values map under the option's long name. The function returns a usage error or an empty
 * string. KissAddressOf and InputFormatOf read the map back later. GeneralOptions and AllOptions
 * build their vectors once, on first call, and AllOptions holds pointers into them and into the
 * outputs' descriptors.
 */
#include "apps/common/general_options.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "apps/common/archive_time.h"
#include "outputs/path_values.h"
#include "sources/frame_sources.h"
#include "sources/kiss/kiss_tcp_follower.h"

namespace orvanta {

namespace {

// Beyond this a number of threads is a typing error.
constexpr unsigned kMaxThreadsOption = 1024;

// Serves both --since and --until, chosen by the name it is called with; a repeated option
// replaces the earlier time, and the option rules check the order of the two later.
std::string ApplyTime(CommandLine& line, std::string_view name, std::string_view value) {
    const auto time = ParseArchiveTime(value);
    // ParseArchiveTime alone decides the accepted forms and range; any text it refuses gets the
    // one message naming the forms.
    if (!time) {
        return "invalid time '" + std::string(value) + "' for " + std::string(name) +
               "; it takes YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] or "
               "YYYY-MM-DDTHH:MM[:SS]Z (UTC)";
    }
    (name == "--since" ? line.since : line.until) = time;
    return {};
}

std::string ApplyThreads(CommandLine& line, std::string_view, std::string_view value) {
    unsigned number = 0;
    // from_chars takes no sign, space or '+', and it reports a number beyond unsigned as an error;
    // with the checks below, "4x", "-2", "0" and "2000" are all refused.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size() || number < 1 ||
        number > kMaxThreadsOption) {
        return "invalid number of threads '" + std::string(value) + "'; it takes 1 to " +
               std::to_string(kMaxThreadsOption);
    }
    line.threads = number;
    return {};
}

std::string ApplyPlot(CommandLine& line, std::string_view, std::string_view value) {
    std::size_t start = 0;
    // The <= lets an empty last piece be seen: "a,b" gives a and b, while "", ",a", "a,,b" and
    // "a," each meet a piece that starts at a comma or at the end, and are refused.
    while (start <= value.size()) {
        // find gives npos past the last comma, and min turns it into the end of the text.
        const std::size_t comma = std::min(value.find(',', start), value.size());
        if (comma == start) {
            return "--plot needs field keys separated by commas";
        }
        // Keys add to those of an earlier --plot.
        line.plot.emplace_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return {};
}

// A flag that sets one member of the line.
template <bool CommandLine::*Member>
std::string Set(CommandLine& line, std::string_view, std::string_view) {
    // One instantiation per member, so each flag's descriptor names its member in the template
    // argument.
    line.*Member = true;
    return {};
}

// The help of --input-format, naming the registered sources.
const std::string& InputFormatHelp() {
    // Built once on first call from the registered sources, and kept for the rest of the program.
    static const std::string help = "read every input as NAME, whatever it holds: one of\n" +
                                    SourceKeys(MakeFrameSources(), ", ") +
                                    ";\nby default each input is read as what it holds";
    return help;
}

std::string ApplyInputFormat(CommandLine& line, std::string_view name, std::string_view value) {
    // Checked here so that an unknown name is a usage error; the name is stored as given, under
    // the option's long name, where InputFormatOf finds it.
    if (SourceNamed(MakeFrameSources(), value) == nullptr) {
        return "unknown input format '" + std::string(value) + "' for " + std::string(name) +
               "; it takes " + SourceKeys(MakeFrameSources(), ", ");
    }
    line.values[std::string(name)] = std::string(value);
    return {};
}

std::string ApplyKiss(CommandLine& line, std::string_view name, std::string_view value) {
    // The address is only checked here; its text is stored, and KissAddressOf parses it again.
    if (!ParseKissAddress(value)) {
        return "invalid address '" + std::string(value) + "' for " + std::string(name) +
               "; it takes HOST:PORT or [IPV6]:PORT";
    }
    line.values[std::string(name)] = std::string(value);
    return {};
}

}  // namespace

std::optional<KissAddress> KissAddressOf(const CommandLine& line) {
    const auto found = line.values.find("--kiss");
    // None when --kiss was not given; otherwise the text that ApplyKiss accepted is parsed again.
    return found != line.values.end() ? ParseKissAddress(found->second) : std::nullopt;
}

std::string InputFormatOf(const CommandLine& line) {
    const auto found = line.values.find("--input-format");
    return found != line.values.end() ? found->second : std::string();
}

const std::vector<OptionDescriptor>& GeneralOptions() {
    // AllOptions sorts these by helpOrder, and equal values keep this order, which keeps the
    // toolkit options (all at 190) behind -style, whose entry alone carries help.
    static const std::vector<OptionDescriptor> options = {
        {.name = "--output",
         .argument = "PATH",
         .helpOrder = 80,
         .help = "write the export or the report to PATH; - is standard output\n"
                 "(the default of --json and --influx when the log is -)",
         .completion = ValueCompletion::Files,
         .apply = [](CommandLine& line, std::string_view name,
                     std::string_view value) -> std::string {
             // A non-empty text from PathProblem is the usage error; only a path it accepts is
             // stored.
             if (std::string error = PathProblem(name, value); !error.empty()) {
                 return error;
             }
             // Stored as given, so "-" stays "-".
             line.output = std::string(value);
             return {};
         }},
        {.name = "--check-limits",
         .helpOrder = 90,
         .help = "check the fields against limits.ini (where conf.ini is read):\n"
                 "alone, print one line per field that left its limits (key,\n"
                 "yellow and red record counts, first and last receive time)\n"
                 "and write nothing; with an output, say these lines on\n"
                 "standard error; exit status 3 when a field went red",
         .aloneMode = RunMode::CheckLimits,
         .apply = Set<&CommandLine::checkLimits>},
        {.name = "--follow",
         .helpOrder = 100,
         .help = "with --csv, --json, --influx, --archive (or --sids): read\n"
                 "the one capture log (or -), then keep reading what the\n"
                 "receiving chain appends, writing every new record at once\n"
                 "(standard output: one flushed line per record; a file:\n"
                 "written in place and flushed; --influx-url: sent after every\n"
                 "read, so the server has each record within a second; the\n"
                 "archive: committed after every read). A log that is\n"
                 "truncated or replaced is read again from its start. SIGINT,\n"
                 "SIGTERM or SIGHUP, or the end of -, end the follow normally:\n"
                 "the output is then complete, as a batch export of all that\n"
                 "was read, and the exit status is 0",
         .apply = Set<&CommandLine::follow>},
        {.name = "--kiss",
         .argument = "HOST:PORT",
         .helpOrder = 110,
         .help = "with --csv, --json, --influx, --archive, --sids or --summary:\n"
                 "take the frames of the KISS server at HOST:PORT (a name, an\n"
                 "IPv4 address or [IPv6]) instead of capture logs, writing every\n"
                 "record as it arrives, as --follow does (standard output\n"
                 "unless --output names a file; --summary at the end). A frame\n"
                 "without a timestamp frame before it gets its arrival time, as\n"
                 "--stamp-arrival gives it. A refused or lost connection is said\n"
                 "and tried again after 1 s, doubling up to 30 s; a frame cut by\n"
                 "a lost connection is dropped and counted. SIGINT, SIGTERM or\n"
                 "SIGHUP end it normally, the output complete, exit status 0",
         .apply = ApplyKiss},
        // The station archive read in place of capture logs.
        {.name = "--from-archive",
         .argument = "PATH",
         .helpOrder = 120,
         .help = "take the frames of the station archive PATH instead of\n"
                 "capture logs, in receive-time order; outputs are named after\n"
                 "PATH",
         .completion = ValueCompletion::Files,
         .apply = [](CommandLine& line, std::string_view name,
                     std::string_view value) -> std::string {
             if (std::string error = FilePathProblem(name, value); !error.empty()) {
                 return error;
             }
             // The path becomes the run's only input once Finish replaces the capture logs with
             // it.
             line.fromArchive = std::string(value);
             return {};
         }},
        {.name = "--since",
         .argument = "TIME",
         .helpOrder = 130,
         .help = "with --from-archive: frames received from TIME on",
         .apply = ApplyTime},
        {.name = "--until",
         .argument = "TIME",
         .helpOrder = 140,
         .help = "with --from-archive: frames received before TIME; TIME is\n"
                 "YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] or YYYY-MM-DDTHH:MM[:SS]Z,\n"
                 "always UTC",
         .apply = ApplyTime},
        {.name = "--stamp-arrival",
         .helpOrder = 150,
         .help = "with --follow: a frame that arrives without a timestamp line\n"
                 "of its own gets the receive time at which its closing line\n"
                 "was read: \"YYYY-MM-DD HH:MM:SS.mmm arrival\" (UTC)",
         .apply = Set<&CommandLine::stampArrival>},
        {.name = "--input-format",
         .argument = "NAME",
         .helpOrder = 155,
         .help = InputFormatHelp(),
         // The shell completes the names of the sources the programs ship with.
         .completion = ValueCompletion::Words,
         .words = "capture-log kiss hex archive",
         .apply = ApplyInputFormat},
        {.name = "--threads",
         .argument = "N",
         .helpOrder = 170,
         .help = "read each capture log with N threads (default: the machine's\n"
                 "cores); the outputs are the same with any N",
         .apply = ApplyThreads},
        {.name = "--plot",
         .argument = "KEY[,KEY...]",
         .helpOrder = 180,
         .help = "open the window with its Plots window showing these fields\n"
                 "(keys as --list-fields prints them) over the capture logs",
         .helpHead = "  --plot KEY[,KEY...]\n                    ",
         .apply = ApplyPlot},
        // The toolkit's own options: one entry in --help for all five.
        {.name = "-style",
         .argument = "NAME",
         .helpOrder = 190,
         .help = "the toolkit's options for the window: its widget style, a\n"
                 "style sheet, the display platform, the place of the window\n"
                 "and right-to-left layout; errors when no window opens",
         .helpHead = "  -style NAME, -stylesheet FILE, -platform NAME, -qwindowgeometry WxH+X+Y,\n"
                     "  -reverse          ",
         .completion = ValueCompletion::Words,
         .words = "Fusion Windows",
         .windowOption = true},
        {.name = "-stylesheet",
         .argument = "FILE",
         .helpOrder = 190,
         .completion = ValueCompletion::Files,
         .windowOption = true},
        {.name = "-platform",
         .argument = "NAME",
         .helpOrder = 190,
         .completion = ValueCompletion::Words,
         .words = "xcb wayland offscreen",
         .windowOption = true},
        {.name = "-qwindowgeometry", .argument = "WxH+X+Y", .helpOrder = 190, .windowOption = true},
        {.name = "-reverse", .helpOrder = 190, .windowOption = true},
        {.name = "--list-fields",
         .helpOrder = 200,
         .help = "list the fields of every frame kind, one line each with tabs\n"
                 "between kind, slot, key, caption, unit, format and\n"
                 "description, and exit; with --json one JSON object per line\n"
                 "with these keys and type (integer or float in line protocol)",
         .apply = Set<&CommandLine::listFields>},
        {.name = "--help",
         .shortName = "-h",
         .helpOrder = 210,
         .help = "show this help and exit",
         .apply = Set<&CommandLine::help>},
        {.name = "--version",
         .shortName = "-V",
         .helpOrder = 220,
         .help = "show the version and exit",
         .apply = Set<&CommandLine::version>},
    };
    // Built once; AllOptions keeps pointers into this vector, which is const and so never changes
    // after.
    return options;
}

const std::vector<const OptionDescriptor*>& AllOptions() {
    // Built once on first call, from GeneralOptions and from the outputs that RegisteredOutputs
    // returns at that time.
    static const std::vector<const OptionDescriptor*> all = [] {
        std::vector<const OptionDescriptor*> list;
        for (const OptionDescriptor& option : GeneralOptions()) {
            list.push_back(&option);
        }
        for (const OutputDescriptor* output : RegisteredOutputs()) {
            for (const OptionDescriptor& option : output->options) {
                list.push_back(&option);
            }
        }
        // stable_sort keeps the listing order among equal helpOrder values: general options before
        // output options, and outputs in the order RegisteredOutputs gives. A general option at 80
        // (--output) still comes after any output option below 80.
        std::stable_sort(list.begin(), list.end(),
                         [](const OptionDescriptor* a, const OptionDescriptor* b) {
                             return a->helpOrder < b->helpOrder;
                         });
        return list;
    }();
    return all;
}

}  // namespace orvanta
