/*
 * Entry point of the program: it parses the arguments, answers --help, --version and
 * --list-fields, then loads conf.ini settings and the limits, checks the --plot keys and hands the
 * run to the window, a follow or a batch. The three answers come before any settings are read, so
 * a broken conf.ini never changes them. Problems in the settings and limits are said but do not
 * stop the run. RunWindow prepares the pipeline's viewer and archive and gives the toolkit an argv
 * of its own.
 */
#include "apps/common/run_program.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/command_line.h"
#include "apps/common/general_options.h"
#include "apps/common/messages.h"
#include "apps/common/pipeline.h"
#include "apps/common/process_setup.h"
#include "apps/common/run_archive.h"
#include "apps/common/run_batch.h"
#include "apps/common/run_follow.h"
#include "core/version.h"
#include "outputs/influx_server/influx_server_output.h"
#include "outputs/output_file.h"
#include "outputs/record_exports.h"
#include "outputs/settings/limits_file.h"
#include "outputs/settings/program_places.h"
#include "outputs/settings/settings_file.h"
#include "viewer/plot_data.h"

namespace orvanta {

namespace {

// The window: the pipeline's viewer, with the archive of --from-archive and the import of
// --archive, handed to the window with the inputs to load at start.
int RunWindow(const TelemetryProfile& profile, const CommandLine& line, const ProgramPlaces& places,
              const SiblingProfiles& siblings, const std::string& argv0, WindowRunner runner,
              const Messages& messages) {
    Pipeline pipeline(profile, places.programDir, siblings, true);
    Viewer& viewer = pipeline.WindowViewer();
    viewer.moduleDir = places.moduleDir;
    viewer.configDir = places.configDir;
    viewer.imagePath = places.picturesDir;
    viewer.plotKeys = line.plot;
    viewer.Decoder().inputFormat = InputFormatOf(line);
    std::string error;
    // The archive is begun before the window opens; a failure ends the run with no window.
    if (!pipeline.archive.Begin(line, viewer.Decoder(), error)) {
        messages.Say(error);
        return kExitFailure;
    }
    const std::vector<std::string> logs = Pipeline::Inputs(line);
    // The toolkit sees the program's name and its own options, never a capture log.
    std::vector<std::string> windowArgs{argv0};
    windowArgs.insert(windowArgs.end(), line.windowOptions.begin(), line.windowOptions.end());
    // windowArgv points into the strings of windowArgs, so windowArgs must stay unchanged and
    // alive until runner returns.
    std::vector<char*> windowArgv;
    for (std::string& arg : windowArgs) {
        windowArgv.push_back(arg.data());
    }
    // argv ends in a null pointer that argc does not count: the program name and two window
    // options give argc 3 and four pointers.
    windowArgv.push_back(nullptr);
    return runner(viewer, logs, static_cast<int>(windowArgs.size()), windowArgv.data());
}

}  // namespace

int RunProgram(const TelemetryProfile& profile, int argc, char** argv, WindowRunner runner,
               const SiblingProfiles& siblings) {
    PrepareProcess();
    const std::string program(profile.ProgramName());
    const Messages messages(program);
    std::vector<std::string_view> args;
    // argv[0] is left out; only the options and inputs are parsed.
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.error.empty()) {
        // A parse error is a usage error before anything else is done.
        return messages.Usage(parsed.error);
    }
    const CommandLine& line = parsed.line;
    if (line.help) {
        Print(stdout, UsageText(program, profile.Layout().caption));
        return kExitOk;
    }
    if (line.version) {
        Print(stdout, VersionText(program));
        return kExitOk;
    }
    if (line.listFields) {
        std::string error;
        // --list-fields follows the run mode: --json lists the fields as JSON, any other mode as
        // text.
        if (!WriteStandardOutput(
                line.mode == RunMode::Json ? FieldListJson(profile) : FieldListText(profile),
                error)) {
            messages.Say(error);
            return kExitFailure;
        }
        return kExitOk;
    }
    if (const std::string missing = ArchiveOptionsMissing(line); !missing.empty()) {
        return messages.Usage(missing);
    }
    // argc can be 0, so argv[0] is read only when it exists.
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    // Values of conf.ini that cannot be read are said at every start; the window also shows
    // them in its status line.
    const std::string programDir = ProgramDirectory(argv0);
    const ProgramPlaces places = FindProgramPlaces(programDir);
    Settings settings = LoadSettings(places.configDir, places.picturesDir);
    for (const std::string& problem : settings.Problems) {
        messages.Say(problem);
    }
    // The limits are loaded after the settings and stored in them, replacing settings.limits.
    settings.limits = LoadLimits(places.configDir, profile, siblings);
    for (const std::string& problem : settings.limits.problems) {
        messages.Say(problem);
    }
    // Each --plot key is checked in every mode; the first unknown one ends the run with a usage
    // error.
    for (const std::string& key : line.plot) {
        if (!FindPlotField(profile, key)) {
            return messages.Usage("--plot: no field '" + key + "' (see --list-fields)");
        }
    }
    if (line.mode == RunMode::Window) {
        // A null runner means this program has no window to open.
        if (runner == nullptr) {
            return messages.Usage(
                "the window is not built into this program; use --csv, --tlm or --summary");
        }
        return RunWindow(profile, line, places, siblings, argc > 0 ? argv[0] : program, runner,
                         messages);
    }
    const bool kiss = KissAddressOf(line).has_value();
    // A batch or follow needs a capture log unless --kiss gives a server to read from.
    if (line.logs.empty() && !kiss) {
        return messages.Usage(std::string(kNoInputFile));
    }
    if (const std::optional<std::string> problem = InfluxUrlProblem(line)) {
        return messages.Usage(*problem);
    }
    // A measurement that was set but cannot be written does not mean the default one.
    if (line.mode == RunMode::Influx && !settings.Station.InfluxMeasurementProblem.empty()) {
        messages.Say("no points are written: " + settings.Station.InfluxMeasurementProblem);
        return kExitFailure;
    }
    // --kiss always runs as a follow, with or without --follow.
    if (line.follow || kiss) {
#ifdef _WIN32
        return messages.Usage(kiss ? "--kiss is not available on Windows"
                                   : "--follow is not available on Windows");
#else
        return RunFollow(profile, line, programDir, siblings, settings, messages);
#endif
    }
    // Every remaining case reads the given logs once as a batch.
    return RunBatch(profile, line, programDir, siblings, settings, messages);
}

}  // namespace orvanta
