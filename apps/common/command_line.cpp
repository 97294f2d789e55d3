#include "apps/common/command_line.h"

#include <algorithm>

#include "apps/common/general_options.h"
#include "apps/common/option_rules.h"

namespace orvanta {

namespace {

// The column of the options' texts in --help.
constexpr std::size_t kHelpColumn = 20;

const OptionDescriptor* FindOption(std::string_view name) {
    for (const OptionDescriptor* option : AllOptions()) {
        if (option->name == name || (!option->shortName.empty() && option->shortName == name)) {
            return option;
        }
    }
    return nullptr;
}

std::string_view ModeOption(RunMode mode) {
    for (const OptionDescriptor* option : AllOptions()) {
        if (option->mode == mode) {
            return option->name;
        }
    }
    return {};
}

// The options' entries of --help, in their order.
void AppendOptionsHelp(std::string& text) {
    for (const OptionDescriptor* option : AllOptions()) {
        if (option->help.empty()) {
            continue;
        }
        if (!option->helpHead.empty()) {
            text.append(option->helpHead);
        } else {
            std::string head = "  ";
            if (!option->shortName.empty()) {
                head.append(option->shortName).append(", ");
            }
            head.append(option->name);
            if (!option->argument.empty()) {
                head.append(" ").append(option->argument);
            }
            head.append(head.size() + 2 <= kHelpColumn ? kHelpColumn - head.size() : 2, ' ');
            text.append(head);
        }
        std::string_view help = option->help;
        for (std::size_t end = help.find('\n'); end != std::string_view::npos;
             end = help.find('\n')) {
            text.append(help.substr(0, end)).append("\n").append(kHelpColumn, ' ');
            help.remove_prefix(end + 1);
        }
        text.append(help).append("\n");
    }
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args) {
    ParsedCommandLine parsed;
    CommandLine& line = parsed.line;
    std::vector<std::string_view> given;  // the options given, by their long names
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
        const bool longOption = arg.starts_with("--");
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const bool hasAttached = equals != std::string_view::npos;
        const std::string_view attached = hasAttached ? arg.substr(equals + 1) : std::string_view{};
        const OptionDescriptor* option = FindOption(longOption ? name : arg);
        if (!longOption && (option == nullptr || option->shortName != arg)) {
            // One dash: a short option as a whole, else one of the toolkit's.
            option = FindOption(name);
            if (option == nullptr || !option->windowOption ||
                (option->argument.empty() && hasAttached)) {
                parsed.error = "invalid option -- '" + std::string(arg.substr(1)) + "'";
                return parsed;
            }
            if (windowOptionError.empty()) {
                windowOptionError = "invalid option -- '" + std::string(arg.substr(1)) + "'";
            }
            line.windowOptions.emplace_back(name);
            if (option->argument.empty()) {
                continue;
            }
            if (hasAttached) {
                line.windowOptions.emplace_back(attached);
            } else if (i + 1 < args.size()) {
                line.windowOptions.emplace_back(args[++i]);
            } else {
                parsed.error = "option '" + std::string(name) + "' requires an argument";
                return parsed;
            }
            continue;
        }
        if (option == nullptr || option->windowOption) {
            parsed.error = "unrecognized option '" + std::string(name) + "'";
            return parsed;
        }
        given.push_back(option->name);
        std::string_view value;
        if (option->argument.empty()) {
            if (longOption && hasAttached) {
                parsed.error = "option '" + std::string(name) + "' doesn't allow an argument";
                return parsed;
            }
            if (option->mode != RunMode::Window) {
                if (line.mode != RunMode::Window && line.mode != option->mode) {
                    parsed.error = std::string(ModeOption(line.mode)) + " and " +
                                   std::string(name) + " exclude each other";
                    return parsed;
                }
                line.mode = option->mode;
            }
        } else if (hasAttached) {
            value = attached;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            parsed.error = "option '" + std::string(name) + "' requires an argument";
            return parsed;
        }
        if (option->apply != nullptr) {
            parsed.error = option->apply(line, option->name, value);
            if (!parsed.error.empty()) {
                return parsed;
            }
        }
    }
    // An output given without a mode is the run's only output.
    for (const OptionDescriptor* option : AllOptions()) {
        if (line.mode == RunMode::Window && option->aloneMode != RunMode::Window &&
            std::find(given.begin(), given.end(), option->name) != given.end()) {
            line.mode = option->aloneMode;
        }
    }
    if (!line.help && !line.version && !line.listFields) {
        if (!line.logs.empty()) {
            given.push_back(kCaptureLogs);
        }
        parsed.error = CheckOptionRules(line, given);
    }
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
            "\n");
    AppendOptionsHelp(text);
    text.append(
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
