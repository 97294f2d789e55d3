#include "apps/common/command_line.h"

#include <charconv>

#include "apps/common/archive_time.h"

namespace orvanta {

namespace {

std::string_view ModeOption(RunMode mode) {
    switch (mode) {
        case RunMode::Csv:
            return "--csv";
        case RunMode::Tlm:
            return "--tlm";
        case RunMode::Summary:
            return "--summary";
        case RunMode::Json:
            return "--json";
        case RunMode::Influx:
            return "--influx";
        case RunMode::Window:
        case RunMode::Sids:
        case RunMode::Archive:
            break;
    }
    return {};
}

// Checks what the options mean together, once all are read.
std::string Combination(const CommandLine& line) {
    if (line.help || line.version || line.listFields) {
        return {};
    }
    if (line.influxUrl && line.mode != RunMode::Influx) {
        return "--influx-url needs --influx";
    }
    if (line.influxUrl && line.output) {
        return "--influx-url and --output exclude each other";
    }
    if (line.record && line.mode != RunMode::Tlm) {
        return "--record needs --tlm";
    }
    if (line.sids && line.sidsDryRun) {
        return "--sids and --sids-dry-run exclude each other";
    }
    if (line.output && (line.mode == RunMode::Window || line.mode == RunMode::Summary ||
                        line.mode == RunMode::Sids || line.mode == RunMode::Archive)) {
        return "--output needs --csv, --tlm, --json or --influx";
    }
    if (line.frameLog && line.mode == RunMode::Window) {
        return "--frame-log needs --csv, --tlm, --summary, --json or --influx";
    }
    if (line.fromArchive) {
        if (!line.logs.empty()) {
            return "--from-archive takes the place of capture logs";
        }
        if (line.follow) {
            return "--follow does not combine with --from-archive";
        }
        if (line.sids || line.sidsDryRun) {
            return std::string(line.sids ? "--sids" : "--sids-dry-run") +
                   " does not combine with --from-archive: frames read back from an archive "
                   "were shared, or not, when they were received";
        }
    } else if (line.since || line.until) {
        return "--since and --until need --from-archive";
    }
    if (line.since && line.until && *line.since >= *line.until) {
        return "--since must come before --until";
    }
    if (!line.plot.empty() && line.mode != RunMode::Window) {
        return "--plot opens the window; it does not combine with --csv, --tlm, --summary, "
               "--json, --influx, --archive or --sids";
    }
    if (line.stampArrival && !line.follow) {
        return "--stamp-arrival needs --follow";
    }
    if (line.follow) {
        if (line.mode != RunMode::Csv && line.mode != RunMode::Json &&
            line.mode != RunMode::Influx && line.mode != RunMode::Sids &&
            line.mode != RunMode::Archive) {
            return "--follow needs --csv, --json, --influx, --archive, --sids or --sids-dry-run";
        }
        if (line.frameLog) {
            return "--follow does not combine with --frame-log";
        }
        if (line.logs.size() > 1) {
            return "--follow takes exactly one capture log or -";
        }
    }
    return {};
}

// Options the toolkit takes when the window opens; true for those with a value.
std::optional<bool> WindowOptionTakesValue(std::string_view name) {
    if (name == "-style" || name == "-stylesheet" || name == "-platform" ||
        name == "-qwindowgeometry") {
        return true;
    }
    if (name == "-reverse") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args) {
    ParsedCommandLine parsed;
    CommandLine& line = parsed.line;
    bool optionsEnded = false;
    // The toolkit's options are errors, as any unknown one, unless the window opens.
    std::string windowOptionError;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            line.logs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h") {
            line.help = true;
            continue;
        }
        if (arg == "-V") {
            line.version = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            const std::string_view name = arg.substr(0, arg.find('='));
            const std::optional<bool> takesValue = WindowOptionTakesValue(name);
            if (!takesValue || (!*takesValue && name.size() != arg.size())) {
                parsed.error = "invalid option -- '" + std::string(arg.substr(1)) + "'";
                return parsed;
            }
            if (windowOptionError.empty()) {
                windowOptionError = "invalid option -- '" + std::string(arg.substr(1)) + "'";
            }
            line.windowOptions.emplace_back(name);
            if (!*takesValue) {
                continue;
            }
            if (name.size() != arg.size()) {
                line.windowOptions.emplace_back(arg.substr(name.size() + 1));
            } else if (i + 1 < args.size()) {
                line.windowOptions.emplace_back(args[++i]);
            } else {
                parsed.error = "option '" + std::string(name) + "' requires an argument";
                return parsed;
            }
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const bool hasAttached = equals != std::string_view::npos;
        const std::string_view attached = hasAttached ? arg.substr(equals + 1) : std::string_view{};

        std::optional<RunMode> mode;
        bool flag = true;
        if (name == "--csv") {
            mode = RunMode::Csv;
        } else if (name == "--tlm") {
            mode = RunMode::Tlm;
        } else if (name == "--summary") {
            mode = RunMode::Summary;
        } else if (name == "--json") {
            mode = RunMode::Json;
        } else if (name == "--influx") {
            mode = RunMode::Influx;
        } else if (name == "--help") {
            line.help = true;
        } else if (name == "--version") {
            line.version = true;
        } else if (name == "--follow") {
            line.follow = true;
        } else if (name == "--stamp-arrival") {
            line.stampArrival = true;
        } else if (name == "--list-fields") {
            line.listFields = true;
        } else if (name == "--sids") {
            line.sids = true;
        } else if (name == "--sids-dry-run") {
            line.sidsDryRun = true;
        } else if (name == "--record" || name == "--output" || name == "--frame-log" ||
                   name == "--influx-url" || name == "--archive" || name == "--from-archive" ||
                   name == "--since" || name == "--until" || name == "--plot") {
            flag = false;
        } else {
            parsed.error = "unrecognized option '" + std::string(name) + "'";
            return parsed;
        }
        if (flag) {
            if (hasAttached) {
                parsed.error = "option '" + std::string(name) + "' doesn't allow an argument";
                return parsed;
            }
            if (mode) {
                if (line.mode != RunMode::Window && line.mode != *mode) {
                    parsed.error = std::string(ModeOption(line.mode)) + " and " +
                                   std::string(name) + " exclude each other";
                    return parsed;
                }
                line.mode = *mode;
            }
            continue;
        }

        std::string_view value;
        if (hasAttached) {
            value = attached;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            parsed.error = "option '" + std::string(name) + "' requires an argument";
            return parsed;
        }
        if (name == "--record") {
            std::int32_t number = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) {
                parsed.error = "invalid record number '" + std::string(value) + "'";
                return parsed;
            }
            line.record = number;
        } else if (name == "--influx-url") {
            if (value.empty()) {
                parsed.error = "option '--influx-url' needs a URL";
                return parsed;
            }
            line.influxUrl = std::string(value);
        } else if (name == "--since" || name == "--until") {
            const auto time = ParseArchiveTime(value);
            if (!time) {
                parsed.error = "invalid time '" + std::string(value) + "' for " +
                               std::string(name) +
                               "; it takes YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] or "
                               "YYYY-MM-DDTHH:MM[:SS]Z (UTC)";
                return parsed;
            }
            (name == "--since" ? line.since : line.until) = time;
        } else if (name == "--plot") {
            std::size_t start = 0;
            while (start <= value.size()) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                if (comma == start) {
                    parsed.error = "--plot needs field keys separated by commas";
                    return parsed;
                }
                line.plot.emplace_back(value.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (value.empty()) {
            parsed.error = "option '" + std::string(name) + "' needs a path";
            return parsed;
        } else if (name == "--output") {
            line.output = std::string(value);
        } else if (name == "--archive" || name == "--from-archive") {
            if (value == "-") {
                parsed.error = std::string(name) + " needs a file path";
                return parsed;
            }
            (name == "--archive" ? line.archive : line.fromArchive) = std::string(value);
        } else {
            if (value == "-") {
                parsed.error = "--frame-log needs a file path";
                return parsed;
            }
            line.frameLog = std::string(value);
        }
    }
    if (line.archive && line.mode == RunMode::Window) {
        line.mode = RunMode::Archive;  // the import is the run's only output
    }
    if ((line.sids || line.sidsDryRun) && line.mode == RunMode::Window) {
        line.mode = RunMode::Sids;
    }
    parsed.error = Combination(line);
    if (parsed.error.empty() && !line.windowOptions.empty() &&
        (line.mode != RunMode::Window || line.help || line.version || line.listFields)) {
        parsed.error = windowOptionError;
    }
    if (parsed.error.empty() && line.fromArchive) {
        line.logs = {*line.fromArchive};  // read like a capture log, known by its content
    }
    return parsed;
}

std::string UsageText(std::string_view program, std::string_view description) {
    std::string text;
    text.append("Usage: ").append(program).append(
        " [--csv | --tlm | --summary | --json | --influx] [--record N]\n");
    text.append(program.size() + 8, ' ')
        .append("[--output PATH] [--frame-log PATH] [--sids | --sids-dry-run]\n");
    text.append(program.size() + 8, ' ').append("[CAPTURE_LOG...]\n");
    text.append("  or:  ").append(program).append(" --influx --influx-url URL [CAPTURE_LOG...]\n");
    text.append("  or:  ").append(program).append(
        " {--csv | --json | --influx} --follow [--stamp-arrival]\n");
    text.append(program.size() + 8, ' ')
        .append("[--output PATH | --influx-url URL] [--archive PATH] [--sids] CAPTURE_LOG\n");
    text.append("  or:  ").append(program).append(
        " [MODE] [--follow] --archive PATH [CAPTURE_LOG...]\n");
    text.append("  or:  ").append(program).append(
        " [MODE] --from-archive PATH [--since TIME] [--until TIME]\n");
    text.append("  or:  ").append(program).append(
        " --sids [--follow [--stamp-arrival]] CAPTURE_LOG...\n");
    text.append("  or:  ").append(program).append(" --list-fields [--json]\n");
    text.append("  or:  ").append(program).append(" --plot KEY[,KEY...] [CAPTURE_LOG...]\n");
    text.append(description)
        .append(
            "\n"
            "Without --csv, --tlm, --summary, --json, --influx, --archive or --sids the window\n"
            "opens and loads the capture logs given (or the archive of --from-archive);\n"
            "it needs a display (DISPLAY or WAYLAND_DISPLAY, or a QT_QPA_PLATFORM without one).\n"
            "\n"
            "  --csv             write the CSV export of all records, named after the capture\n"
            "                    log loaded last (extension .csv)\n"
            "  --tlm             write the report of one record (extension .tlm)\n"
            "  --summary         print per record table its name, record count and the first and\n"
            "                    last receive time, then a line \"Frames: N read, N decoded,\n"
            "                    N of other kinds, N incomplete\"; write nothing\n"
            "  --json            write every record of every table as JSON Lines (extension\n"
            "                    .jsonl): table, record, rx_time (ISO 8601 UTC or null),\n"
            "                    rx_line, sat_time, every field under its key (see\n"
            "                    --list-fields) with full precision, and the frame bytes\n"
            "  --influx          write every record with a receive time as a point of InfluxDB\n"
            "                    line protocol (extension .lp): measurement orvanta1 (setting\n"
            "                    INFLUX_MEASUREMENT), tags kind and station (CALLSIGN), the\n"
            "                    fields, the receive time in nanoseconds\n"
            "  --influx-url URL  with --influx: send the points to a server's write endpoint\n"
            "                    instead of a file: http://HOST:8086/write?db=DATABASE\n"
            "                    (InfluxDB 1.x) or http://HOST:8086/api/v2/write?org=ORG&\n"
            "                    bucket=BUCKET (2.x); precision=ns is added. A token is\n"
            "                    taken from the environment variable ORVANTA_INFLUX_TOKEN\n"
            "                    only. Batches of 5000 points, gzip-compressed; a server\n"
            "                    that cannot be reached or answers with a server error is\n"
            "                    tried 5 times more, 0.25 to 4 s apart\n"
            "  --record N        the record the report shows (default 1)\n"
            "  --output PATH     write the export or the report to PATH; - is standard output\n"
            "                    (the default of --json and --influx when the log is -)\n"
            "  --frame-log PATH  also write the frame log of every frame decoded to PATH\n"
            "  --follow          with --csv, --json, --influx, --archive (or --sids): read\n"
            "                    the one capture log (or -), then keep reading what the\n"
            "                    receiving chain appends, writing every new record at once\n"
            "                    (standard output: one flushed line per record; a file:\n"
            "                    written in place and flushed; --influx-url: sent after every\n"
            "                    read, so the server has each record within a second; the\n"
            "                    archive: committed after every read). A log that is\n"
            "                    truncated or replaced is read again from its start. SIGINT,\n"
            "                    SIGTERM or SIGHUP, or the end of -, end the follow normally:\n"
            "                    the output is then complete, as a batch export of all that\n"
            "                    was read, and the exit status is 0\n"
            "  --archive PATH    also import every decoded frame into the station archive\n"
            "                    PATH (SQLite, made when missing), each frame once (same\n"
            "                    kind, receive line and bytes); alone, the import is the only\n"
            "                    output; one transaction, committed after every read with\n"
            "                    --follow\n"
            "  --from-archive PATH  take the frames of the station archive PATH instead of\n"
            "                    capture logs, in receive-time order; outputs are named after\n"
            "                    PATH\n"
            "  --since TIME      with --from-archive: frames received from TIME on\n"
            "  --until TIME      with --from-archive: frames received before TIME; TIME is\n"
            "                    YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] or YYYY-MM-DDTHH:MM[:SS]Z,\n"
            "                    always UTC\n"
            "  --stamp-arrival   with --follow: a frame that arrives without a timestamp line\n"
            "                    of its own gets the receive time at which its closing line\n"
            "                    was read: \"YYYY-MM-DD HH:MM:SS.mmm arrival\" (UTC)\n"
            "  --sids            share every complete frame with a receive time with the\n"
            "                    servers of SIDS_URL (default the SatNOGS database), each frame\n"
            "                    once: alone, or with any of the above; with --follow each\n"
            "                    frame as it arrives. Needs CALLSIGN, LATITUDE, LONGITUDE and\n"
            "                    NORAD_ID in conf.ini. A batch waits until the frames are\n"
            "                    sent, at most 60 s of failures; frames still waiting (exit\n"
            "                    status 1) are sent by a later run. Frames of --from-archive\n"
            "                    are never shared\n"
            "  --sids-dry-run    print each request --sids would send to standard output, one\n"
            "                    line \"POST URL BODY\" each, and send nothing\n"
            "  --plot KEY[,KEY...]\n"
            "                    open the window with its Plots window showing these fields\n"
            "                    (keys as --list-fields prints them) over the capture logs\n"
            "  -style NAME, -stylesheet FILE, -platform NAME, -qwindowgeometry WxH+X+Y,\n"
            "  -reverse          the toolkit's options for the window: its widget style, a\n"
            "                    style sheet, the display platform, the place of the window\n"
            "                    and right-to-left layout; errors when no window opens\n"
            "  --list-fields     list the fields of every frame kind, one line each with tabs\n"
            "                    between kind, slot, key, caption, unit, format and\n"
            "                    description, and exit; with --json one JSON object per line\n"
            "                    with these keys and type (integer or float in line protocol)\n"
            "  -h, --help        show this help and exit\n"
            "  -V, --version     show the version and exit\n"
            "\n"
            "Capture logs are loaded as one batch in ascending order of their full paths (letter\n"
            "case ignored). A capture log named - is standard input, read to its end; when it is\n"
            "the one the output is named after, the export or report goes to standard output\n"
            "unless --output says otherwise.\n"
            "Numbers use the decimal separator of the locale (LC_ALL, LC_NUMERIC, LANG).\n"
            "Messages go to standard error. Settings are read from conf.ini beside the program,\n"
            "or from $XDG_CONFIG_HOME/orvanta1 (~/.config/orvanta1) when it is installed.\n"
            "An output file replaces a regular file of its name only once it is complete, and\n"
            "through a symbolic link the file the link leads to; a device or FIFO is written\n"
            "into.\n"
            "Exit status: 0 on success, 1 when a capture log cannot be read, an output cannot be\n"
            "written, a server does not take the points, there is no display for the window,\n"
            "or --sids left frames waiting or had them refused, 2 on a usage error, 128 + N when\n"
            "signal N (SIGINT, SIGTERM, SIGHUP) ends a run without a window: an unfinished\n"
            "output is then removed and an older file of its name stays as it was (a follow\n"
            "ends normally on these signals).\n");
    return text;
}

}  // namespace orvanta
