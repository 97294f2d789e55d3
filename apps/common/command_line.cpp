/*
 * Reads the arguments into a CommandLine in two passes of one LineReader. Read takes each argument
 * in turn as a capture log, one of the programs' options found by long or short name in
 * AllOptions, or a one-dash toolkit option kept for the window, and it stops at the first usage
 * error. Finish then makes the checks that need every option known. Values land in CommandLine
 * through each descriptor's apply function or the values map. UsageText builds --help from fixed
 * usage forms and each descriptor's help, aligned at one column.
 */
#include "apps/common/command_line.h"

#include <algorithm>

#include "apps/common/general_options.h"
#include "apps/common/option_rules.h"

namespace orvanta {

namespace {

// The column of the options' texts in --help.
constexpr std::size_t kHelpColumn = 20;

// This compares the whole text, so "--output=x" must be cut at '=' first; the first match in
// --help order wins, and an empty short name never matches.
const OptionDescriptor* FindOption(std::string_view name) {
    for (const OptionDescriptor* option : AllOptions()) {
        if (option->name == name || (!option->shortName.empty() && option->shortName == name)) {
            return option;
        }
    }
    return nullptr;
}

// The options' entries of --help, in their order.
void AppendOptionsHelp(std::string& text) {
    for (const OptionDescriptor* option : AllOptions()) {
        // Options without help of their own get no entry, such as the toolkit options listed under
        // -style's head.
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
            // Pads the head to column 20, or by two spaces when that leaves too little room: "
            // -h, --help" is 12 wide and gets 8 spaces, while "  --input-format NAME" is 21 wide
            // and gets 2.
            head.append(head.size() + 2 <= kHelpColumn ? kHelpColumn - head.size() : 2, ' ');
            text.append(head);
        }
        std::string_view help = option->help;
        // Each line break of the help is followed by 20 spaces, so continuation lines start under
        // the first.
        for (std::size_t end = help.find('\n'); end != std::string_view::npos;
             end = help.find('\n')) {
            text.append(help.substr(0, end)).append("\n").append(kHelpColumn, ' ');
            help.remove_prefix(end + 1);
        }
        text.append(help).append("\n");
    }
}

// Reads the arguments one by one into the line.
class LineReader {
  public:
    LineReader(std::span<const std::string_view> args, CommandLine& line)
        : args_(args), line_(line) {}

    // Reads the argument at `i` (and its value, moving `i` on to it); the usage error or empty.
    std::string Read(std::size_t& i) {
        const std::string_view arg = args_[i];
        // Anything after "--", a lone "-" (standard input) and any text without a leading dash is
        // a capture log, kept in its order.
        if (optionsEnded_ || arg == "-" || !arg.starts_with("-")) {
            line_.logs.emplace_back(arg);
            return {};
        }
        if (arg == "--") {
            optionsEnded_ = true;
            return {};
        }
        const bool longOption = arg.starts_with("--");
        const std::string_view name = arg.substr(0, arg.find('='));
        // A one-dash argument is looked up whole, so it matches only an exact short name; any
        // other one-dash argument, "-h=x" included, goes to ReadWindowOption.
        const OptionDescriptor* option = FindOption(longOption ? name : arg);
        if (!longOption && (option == nullptr || option->shortName != arg)) {
            return ReadWindowOption(i);
        }
        if (option == nullptr || option->windowOption) {
            return "unrecognized option '" + std::string(name) + "'";
        }
        // The option is recorded by its long name whichever spelling was used, for Finish and the
        // option rules.
        given_.push_back(option->name);
        std::string_view value;
        if (option->argument.empty()) {
            if (longOption && name.size() != arg.size()) {
                return "option '" + std::string(name) + "' doesn't allow an argument";
            }
            // A flag whose mode is not the window's picks the run's mode; repeating the same one
            // is allowed, but a second, different one is an error.
            if (option->mode != RunMode::Window) {
                if (!line_.modeOption.empty() && line_.modeOption != option->name) {
                    return line_.modeOption + " and " + std::string(name) + " exclude each other";
                }
                line_.mode = option->mode;
                line_.modeOption = option->name;
            }
        } else if (!Value(i, name, value)) {
            return "option '" + std::string(name) + "' requires an argument";
        }
        if (option->apply != nullptr) {
            return option->apply(line_, option->name, value);
        }
        // Without an apply function, a window-mode option keeps its value under its long name, and
        // a later one replaces an earlier one; a flag stores an empty value.
        if (option->mode == RunMode::Window) {
            line_.values[std::string(option->name)] = std::string(value);
        }
        return {};
    }

    // Once every argument is read: the mode of an output given alone, which options go
    // together, the toolkit's options without the window, and the archive as the input.
    std::string Finish() {
        // Scans in --help order and stops changing the mode once it is set, so when no mode option
        // was given, the first given option with an alone mode decides; --check-limits alone makes
        // the run CheckLimits.
        for (const OptionDescriptor* option : AllOptions()) {
            if (line_.mode == RunMode::Window && option->aloneMode != RunMode::Window &&
                std::find(given_.begin(), given_.end(), option->name) != given_.end()) {
                line_.mode = option->aloneMode;  // the run's only output
            }
        }
        std::string error;
        if (!line_.help && !line_.version && !line_.listFields) {
            if (!line_.logs.empty()) {
                // Capture logs take part in the rules under the name kCaptureLogs, so a rule can
                // exclude them, as the rules for --from-archive and --kiss do.
                given_.push_back(kCaptureLogs);
            }
            error = CheckOptionRules(line_, given_);
        }
        // Toolkit options are accepted only when the window opens; another mode or a question
        // reports the first one-dash option that Read kept, as an invalid option.
        if (error.empty() && !line_.windowOptions.empty() &&
            (line_.mode != RunMode::Window || line_.help || line_.version || line_.listFields)) {
            error = windowOptionError_;
        }
        // This runs after the rules, which must still see any capture logs given beside
        // --from-archive in order to refuse them.
        if (error.empty() && line_.fromArchive) {
            line_.logs = {*line_.fromArchive};  // read like a capture log, known by its content
        }
        return error;
    }

  private:
    // The value after "=" in the argument at `i`, or the next argument.
    bool Value(std::size_t& i, std::string_view name, std::string_view& value) const {
        const std::string_view arg = args_[i];
        // A differing size means '=' is present, and "--output=" then gives an empty value; a
        // separate value is taken even when it starts with a dash.
        if (name.size() != arg.size()) {
            value = arg.substr(name.size() + 1);
        } else if (i + 1 < args_.size()) {
            value = args_[++i];
        } else {
            return false;
        }
        return true;
    }

    // One dash: one of the toolkit's options, kept for the window with its value. They are
    // errors, as any unknown one, unless the window opens.
    std::string ReadWindowOption(std::size_t& i) {
        const std::string_view arg = args_[i];
        const std::string_view name = arg.substr(0, arg.find('='));
        const OptionDescriptor* option = FindOption(name);
        // The error drops one leading dash, so "-foo" reads as invalid option -- 'foo'.
        const std::string invalid = "invalid option -- '" + std::string(arg.substr(1)) + "'";
        if (option == nullptr || !option->windowOption ||
            (option->argument.empty() && name.size() != arg.size())) {
            return invalid;
        }
        // Only the first toolkit option's message is kept, and Finish reports it when no window
        // opens.
        if (windowOptionError_.empty()) {
            windowOptionError_ = invalid;
        }
        // The name, then its value when it takes one, are appended in command-line order, so
        // "-style=Fusion" adds "-style" and "Fusion".
        line_.windowOptions.emplace_back(name);
        std::string_view value;
        if (option->argument.empty()) {
            return {};
        }
        if (!Value(i, name, value)) {
            return "option '" + std::string(name) + "' requires an argument";
        }
        line_.windowOptions.emplace_back(value);
        return {};
    }

    // A view of the caller's arguments, which must outlive the reader.
    std::span<const std::string_view> args_;
    CommandLine& line_;
    std::vector<std::string_view> given_;  // the options given, by their long names
    // Set by "--"; every later argument is a capture log.
    bool optionsEnded_ = false;
    std::string windowOptionError_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args) {
    ParsedCommandLine parsed;
    LineReader reader(args, parsed.line);
    // The index is passed by reference so Read can consume an option's separate value; reading
    // stops at the first error, and Finish runs only when there was none.
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        parsed.error = reader.Read(i);
    }
    if (parsed.error.empty()) {
        parsed.error = reader.Finish();
    }
    return parsed;
}

std::string UsageText(std::string_view program, std::string_view description) {
    std::string text;
    text.append("Usage: ").append(program).append(
        " [--csv | --tlm | --summary | --json | --influx] [--record N]\n");
    // "Usage: " plus the program name and a space spans program.size() + 8 columns, so the
    // continuation lines start under the first option.
    text.append(program.size() + 8, ' ')
        .append("[--output PATH] [--frame-log PATH] [--sids | --sids-dry-run]\n");
    text.append(program.size() + 8, ' ').append("[CAPTURE_LOG...]\n");
    text.append("  or:  ").append(program).append(" --influx --influx-url URL [CAPTURE_LOG...]\n");
    text.append("  or:  ").append(program).append(
        " {--csv | --json | --influx} --follow [--stamp-arrival]\n");
    text.append(program.size() + 8, ' ')
        .append("[--output PATH | --influx-url URL] [--archive PATH] [--sids] CAPTURE_LOG\n");
    text.append("  or:  ").append(program).append(
        " {--csv | --json | --influx | --summary} --kiss HOST:PORT\n");
    text.append(program.size() + 8, ' ')
        .append("[--output PATH | --influx-url URL] [--archive PATH] [--sids]\n");
    text.append("  or:  ").append(program).append(
        " [MODE] [--follow] --archive PATH [CAPTURE_LOG...]\n");
    text.append("  or:  ").append(program).append(
        " [MODE] --from-archive PATH [--since TIME] [--until TIME]\n");
    text.append("  or:  ").append(program).append(
        " --sids [--follow [--stamp-arrival]] CAPTURE_LOG...\n");
    text.append("  or:  ").append(program).append(" --check-limits [MODE] [CAPTURE_LOG...]\n");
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
        "or --sids left frames waiting or had them refused, 2 on a usage error, 3 with\n"
        "--check-limits when a field went red (1 and 2 come first), 128 + N when\n"
        "signal N (SIGINT, SIGTERM, SIGHUP) ends a run without a window: an unfinished\n"
        "output is then removed and an older file of its name stays as it was (a follow\n"
        "ends normally on these signals).\n");
    return text;
}

}  // namespace orvanta
