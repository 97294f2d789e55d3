#include "apps/common/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <algorithm>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "apps/common/command_line.h"
#include "apps/common/run_archive.h"
#include "apps/common/run_sharing.h"
#include "core/capture_log_follower.h"
#include "core/decimal_separator.h"
#include "core/version.h"
#include "outputs/atomic_file.h"
#include "outputs/csv_export.h"
#include "outputs/end_signals.h"
#include "outputs/influx_server/influx_server_output.h"
#include "outputs/other_program_output.h"
#include "outputs/output_descriptor.h"
#include "outputs/record_exports.h"
#include "outputs/settings/program_places.h"
#include "outputs/settings/settings_file.h"
#include "outputs/summary/summary_output.h"
#include "outputs/tlm_report.h"
#include "viewer/plot_data.h"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

void Print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

class Messages {
  public:
    explicit Messages(std::string_view program) : program_(program) {}
    void Say(std::string_view message) const {
        std::string line(program_);
        line.append(": ").append(message).push_back('\n');
        Print(stderr, line);
    }
    int Usage(std::string_view message) const {
        Say(message);
        Print(stderr, "Try '" + program_ + " --help' for more information.\n");
        return kExitUsage;
    }

  private:
    std::string program_;
};

SharingRun::Say SayWith(const Messages& messages) {
    return [messages](std::string_view text) { messages.Say(text); };
}

// Once sharing has started and ArchiveRun::Begin has given the decoder the archive import (if
// any): the decoded frames go to the sharing, then to the import.
void RouteDecodedFrames(FileDecoder& decoder, DecodedFrameSinks& sinks, SharingRun* sharing) {
    sinks.Add(sharing != nullptr ? sharing->Sink() : nullptr);
    sinks.Add(decoder.DecodedFrames);
    decoder.DecodedFrames = sinks.Empty() ? nullptr : &sinks;
}

// Passes every frame log line into the --frame-log file.
class FileLogSink final : public FrameLogSink {
  public:
    explicit FileLogSink(AtomicFile& file) : file_(file) {}
    void AppendLine(std::string_view line) override { file_.Write(line); }

  private:
    AtomicFile& file_;
};

std::string FullPath(const std::string& path) {
    if (path == kStandardInputName) {
        return path;
    }
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

std::int64_t RecordCount(const TableSet& tables) {
    std::int64_t count = 0;
    for (const RecordTable& table : tables) {
        count += table.Count();
    }
    return count;
}

// Decodes the batch file by file, through the window's own loading. The exports go through
// the viewer's refresh after every file, as the window does; --summary, --json and --influx
// only join the tables (chart model and record display are of no use to them). A log
// without any frame of a known kind is said so. On failure the status line names the file
// and the reason.
bool LoadBatch(Viewer& viewer, bool tablesOnly, FrameLogSink* extraLog, const Messages& messages) {
    Viewer::LoadSettings settings;
    settings.extraLog = extraLog;
    settings.tablesOnly = tablesOnly;
    settings.fileRead = [&messages](const std::string& path, const DecodedFile& file) {
        if (RecordCount(file.tables) == 0) {
            messages.Say(path + ": " + NoKnownFrameText(file.counts));
        }
    };
    return viewer.LoadList(settings);
}

bool WriteStandardOutput(std::string_view text, std::string& error) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        error = "standard output has not been written: " +
                std::generic_category().message(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// A name derived from the capture log (no --output) does not replace an output of the other
// program of the family: the refusal to say, or nothing.
std::optional<std::string> OtherProgramRefusal(const Viewer& viewer, const CommandLine& line) {
    if (line.output) {
        return std::nullopt;
    }
    const std::string path = OutputPathFor(viewer.CurrentPath, ExtensionOf(line.mode));
    if (const std::optional<std::string> other = OtherProgramOf(
            path, ExtensionOf(line.mode), viewer.Profile(), viewer.Decoder().Siblings)) {
        return OtherProgramText(path, *other, "choose another name with --output");
    }
    return std::nullopt;
}

// What every batch run shares: the viewer with the loaded batch, where its output goes, the
// --frame-log file, and the sharing and archive import that take the decoded frames.
struct HeadlessRun {
    HeadlessRun(const TelemetryProfile& profile, const char* argv0)
        : viewer(profile, DecimalSeparatorFromEnvironment(), ProgramDirectory(argv0)),
          frameLogSink(frameLogFile),
          archive(profile, viewer.CurrentPath) {}
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    Viewer viewer;
    bool toStdout = false;
    DecodedFrameSinks frameSinks;
    std::unique_ptr<SharingRun> sharing;
    AtomicFile frameLogFile;
    FileLogSink frameLogSink;
    ArchiveRun archive;
};

// Checks the outputs, starts the sharing and the archive import, opens the frame log and
// loads the batch. Returns the exit status when the run ends here.
std::optional<int> LoadHeadless(HeadlessRun& run, const CommandLine& line,
                                const SiblingProfiles& siblings, const Settings& settings,
                                const Messages& messages) {
    // A signal ends the run without leaving a half-written output behind.
    RemoveOutputsOnEndSignal();
    Viewer& viewer = run.viewer;
    viewer.Decoder().Siblings = siblings;
    // No window shows the frame log; --frame-log takes every line on its own path.
    viewer.Decoder().KeepFrameLog = false;
    // --summary shows no chart; the exports go through the viewer's refresh, which draws it.
    viewer.Decoder().MakeChartRows = line.mode == RunMode::Csv || line.mode == RunMode::Tlm;
    // --summary, --json and --influx read the tables alone, without the window's refresh.
    const bool tablesOnly = !viewer.Decoder().MakeChartRows;
    std::vector<std::string> logs;
    logs.reserve(line.logs.size());
    for (const std::string& log : line.logs) {
        logs.push_back(FullPath(log));
    }
    viewer.BeginOpen();
    viewer.SetSelection(std::move(logs));

    // Without --output, the output of a batch named after standard input goes to standard
    // output: there is no file name to make its name from.
    run.toStdout = line.output ? *line.output == "-" : viewer.List3.back() == kStandardInputName;
    if (line.frameLog && line.mode != RunMode::Summary && line.mode != RunMode::Sids &&
        !run.toStdout && !line.influxUrl) {
        // The file the export or report will go to once the batch has loaded.
        const std::string target =
            line.output ? *line.output : OutputPathFor(viewer.List3.back(), ExtensionOf(line.mode));
        if (SameFile(target, *line.frameLog)) {
            return messages.Usage(target + " would take both the output and the frame log");
        }
    }
    // The decoded frames go to the sharing and to the archive import, when asked for.
    if (SharingRun::Asked(line)) {
        int status = kExitOk;
        // --summary prints to standard output; --sids or --archive alone write nothing there.
        const bool stdoutTaken =
            line.mode == RunMode::Summary || (run.toStdout && line.mode != RunMode::Sids &&
                                              line.mode != RunMode::Archive && !line.influxUrl);
        run.sharing = SharingRun::Start(line, settings, stdoutTaken, SayWith(messages), status);
        if (!run.sharing) {
            return status;
        }
    }
    std::string error;
    if (line.frameLog && !run.frameLogFile.Open(*line.frameLog, viewer.List3, error)) {
        messages.Say(error);
        return kExitFailure;
    }
    FrameLogSink* const extraLog = line.frameLog ? &run.frameLogSink : nullptr;
    run.archive.Say = [&messages](const std::string& text) { messages.Say(text); };
    if (!run.archive.Begin(line, viewer.Decoder(), error)) {
        messages.Say(error);
        return kExitFailure;
    }
    RouteDecodedFrames(viewer.Decoder(), run.frameSinks, run.sharing.get());
    if (!LoadBatch(viewer, tablesOnly, extraLog, messages)) {
        messages.Say(viewer.State().Status);
        return kExitFailure;
    }
    return std::nullopt;
}

// After the main output: the frame log and the archive import are committed, --summary's
// text goes to standard output, then every output written is named and the sharing ends.
int FinishHeadless(HeadlessRun& run, const CommandLine& line, const Messages& messages,
                   const std::string& written, const std::string* standardOutput = nullptr) {
    std::string error;
    if (line.frameLog) {
        if (!run.frameLogFile.Commit(error)) {
            messages.Say(error);
            return kExitFailure;
        }
    }
    std::string archived;
    if (!run.archive.Finish(error, archived)) {
        messages.Say(error);
        return kExitFailure;
    }
    if (standardOutput != nullptr) {
        if (!WriteStandardOutput(*standardOutput, error)) {
            messages.Say(error);
            return kExitFailure;
        }
    }
    if (!written.empty()) {
        messages.Say(written);
    }
    if (line.frameLog) {
        messages.Say(run.frameLogFile.Target() + std::string(kWrittenSuffix));
    }
    if (!archived.empty()) {
        messages.Say(archived);
    }
    return run.sharing ? run.sharing->Finish(false) : kExitOk;
}

// --summary: each table's record count and first and last receive time, then the frames.
int RunSummary(HeadlessRun& run, const CommandLine& line, const Messages& messages) {
    const std::string text =
        SummaryText(run.viewer.Tables()) + FramesLine(run.viewer.BatchCounts()) + "\n";
    return FinishHeadless(run, line, messages, std::string(), &text);
}

// --sids or --archive alone: the decoded frames were all the run was for.
int RunFramesOnly(HeadlessRun& run, const CommandLine& line, const Messages& messages) {
    return FinishHeadless(run, line, messages, std::string());
}

// --csv, --tlm, --json and --influx: the records through the output's sink, as one piece,
// to its file, standard output or (--influx-url) a server. What the sink says is said once
// the output is written.
int WriteRecordsOutput(HeadlessRun& run, const TelemetryProfile& profile, const CommandLine& line,
                       const Settings& settings, const Messages& messages) {
    Viewer& viewer = run.viewer;
#ifdef ORVANTA_HAVE_NETWORK
    if (line.influxUrl) {
        const int status =
            SendInfluxPoints(line, profile, viewer.Tables(), settings,
                             [&messages](const std::string& text) { messages.Say(text); });
        return status != kExitOk ? status : FinishHeadless(run, line, messages, std::string());
    }
#endif
    const OutputDescriptor* output = RecordsOutput(line);
    std::vector<std::string> notes;
    const SinkContext context{profile, viewer.State(), settings, line,
                              [&notes](const std::string& text) { notes.push_back(text); }};
    const auto write = [&](TextSink& out) { WriteRecords(*output, context, out, viewer.Tables()); };
    std::string written;
    if (run.toStdout) {
        StreamSink out(stdout);
        write(out);
        std::string error;
        if (!out.Finish(error)) {
            messages.Say("standard output has not been written: " + error);
            return kExitFailure;
        }
    } else {
        if (const std::optional<std::string> refusal = OtherProgramRefusal(viewer, line)) {
            messages.Say(*refusal);
            return kExitFailure;
        }
        const OutputRequest request{viewer.CurrentPath, viewer.List3,
                                    line.output.value_or(std::string())};
        const OutputResult result = WriteOutput(request, ExtensionOf(line.mode), write);
        viewer.State().Status = result.status;
        if (!result.written) {
            messages.Say(result.status);
            return kExitFailure;
        }
        written = result.status;
    }
    for (const std::string& note : notes) {
        messages.Say(note);
    }
    return FinishHeadless(run, line, messages, written);
}

// --tlm: the report of record --record (1 without it) of the default field's table.
int RunReport(HeadlessRun& run, const TelemetryProfile& profile, const CommandLine& line,
              const Settings& settings, const Messages& messages) {
    Viewer& viewer = run.viewer;
    const std::int32_t total =
        profile.CounterTotal(viewer.Tables(), viewer.SelectedSlot).value_or(0);
    const std::int32_t last = std::max<std::int32_t>(1, total);
    const std::int32_t record = line.record.value_or(1);
    if (record < 1 || record > last) {
        return messages.Usage("--record " + std::to_string(record) + " is outside 1 to " +
                              std::to_string(last));
    }
    viewer.MoveTo(record);
    return WriteRecordsOutput(run, profile, line, settings, messages);
}

int RunHeadless(const TelemetryProfile& profile, const CommandLine& line, const char* argv0,
                const SiblingProfiles& siblings, const Settings& settings,
                const Messages& messages) {
    HeadlessRun run(profile, argv0);
    if (const std::optional<int> status = LoadHeadless(run, line, siblings, settings, messages)) {
        return *status;
    }
    // An export or report of no record at all is not written (nor its frame log): it would
    // only replace a file of the same name, perhaps the other program's export of the log.
    const bool exporting = line.mode == RunMode::Csv || line.mode == RunMode::Tlm ||
                           line.mode == RunMode::Json || line.mode == RunMode::Influx;
    if (exporting && RecordCount(run.viewer.Tables()) == 0) {
        messages.Say(NoRecordText(profile.ProgramName()));
        return kExitFailure;
    }
    switch (line.mode) {
        case RunMode::Summary:
            return RunSummary(run, line, messages);
        case RunMode::Sids:
        case RunMode::Archive:
            return RunFramesOnly(run, line, messages);
        case RunMode::Tlm:
            return RunReport(run, profile, line, settings, messages);
        case RunMode::Csv:
        case RunMode::Json:
        case RunMode::Influx:
            return WriteRecordsOutput(run, profile, line, settings, messages);
        case RunMode::Window:
            break;
    }
    return kExitUsage;
}

#ifndef _WIN32
// Writes into the stream once there is one, and drops what comes before.
class LateSink final : public TextSink {
  public:
    explicit LateSink(const std::unique_ptr<StreamSink>& stream) : stream_(stream) {}
    void Write(std::string_view text) override {
        if (stream_ != nullptr) {
            stream_->Write(text);
        }
    }

  private:
    const std::unique_ptr<StreamSink>& stream_;
};

// The follow that SIGINT, SIGTERM and SIGHUP end.
FollowStop* followStop = nullptr;

extern "C" void RequestFollowStop(int) {
    if (followStop != nullptr) {
        followStop->Request();
    }
}

// The three end signals end the follow as its normal end. A signal the program was started
// with set to be ignored stays ignored.
void EndFollowOnSignals(FollowStop& stop) {
    followStop = &stop;
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = RequestFollowStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

// --follow: the export of the records as they are decoded (the CSV's header row first), each
// piece flushed at once or sent to the server. The output is written in place: it is a live
// view of the pass, and complete whenever the follow ends. --sids --follow alone writes no
// output.
int RunFollow(const TelemetryProfile& profile, const CommandLine& line, const char* argv0,
              const SiblingProfiles& siblings, const Settings& settings, const Messages& messages) {
    FollowStop stop;
    EndFollowOnSignals(stop);
    Viewer viewer(profile, DecimalSeparatorFromEnvironment(), ProgramDirectory(argv0));
    FileDecoder& decoder = viewer.Decoder();
    decoder.Siblings = siblings;
    decoder.KeepFrameLog = false;
    decoder.MakeChartRows = false;
    const std::string log = FullPath(line.logs.front());
    viewer.BeginOpen();
    viewer.SetSelection({log});
    viewer.BeginFile(log);

    const bool exporting = line.mode != RunMode::Sids && line.mode != RunMode::Archive;
    const bool toServer = line.influxUrl.has_value();
    const bool toFile = exporting && !toServer;
    const bool toStdout = toFile && (line.output ? *line.output == "-" : log == kStandardInputName);
    const std::string target = line.output.value_or(OutputPathFor(log, ExtensionOf(line.mode)));
    if (toFile && !toStdout && log != kStandardInputName && SameFile(target, log)) {
        return messages.Usage(target + " would take both the output and the capture log");
    }
    if (log != kStandardInputName) {
        // A log that cannot be read leaves no output behind.
        const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            messages.Say(log + ": " + std::generic_category().message(errno));
            return kExitFailure;
        }
        ::close(fd);
    }
    if (toFile && !toStdout) {
        // The output is created only with the first record; one that could not be is said now.
        std::error_code ec;
        const bool exists = fs::exists(target, ec);
        fs::path directory = fs::path(target).parent_path();
        if (directory.empty()) {
            directory = ".";
        }
        if (::access(exists ? target.c_str() : directory.c_str(), exists ? W_OK : W_OK | X_OK) !=
            0) {
            messages.Say(target + ": " + std::generic_category().message(errno));
            return kExitFailure;
        }
    }
    if (toFile && !toStdout && !line.output) {
        if (const std::optional<std::string> other =
                OtherProgramOf(target, ExtensionOf(line.mode), profile, siblings)) {
            messages.Say(OtherProgramText(target, *other, "choose another name with --output"));
            return kExitFailure;
        }
    }
    DecodedFrameSinks frameSinks;
    std::unique_ptr<SharingRun> sharing;
    if (SharingRun::Asked(line)) {
        int status = kExitOk;
        sharing = SharingRun::Start(line, settings, toStdout, SayWith(messages), status);
        if (!sharing) {
            return status;
        }
    }
    const SayFunction say = [&messages](const std::string& text) { messages.Say(text); };
    // --archive: each read's frames are committed once the read is done.
    ArchiveRun archive(profile, viewer.CurrentPath);
    archive.Say = say;
    archive.Failed = [&stop] { stop.Request(); };
    std::string archiveError;
    if (!archive.Begin(line, decoder, archiveError)) {
        messages.Say(archiveError);
        return kExitFailure;
    }
    RouteDecodedFrames(decoder, frameSinks, sharing.get());
    // The output is opened with the first record: a follow that ends without one leaves no
    // file behind and replaces none.
    std::FILE* file = nullptr;
    std::unique_ptr<StreamSink> stream;
    LateSink out(stream);
    const SinkContext context{
        profile, viewer.State(), settings, line, say, [&stop] { return stop.Requested(); }};
    const std::unique_ptr<RecordSink> output =
        MakeRecordSink(exporting ? RecordsOutput(line) : nullptr, context, out);
    // Whatever went to the output is flushed at once.
    const auto flushed = [&](std::string& error) {
        return stream == nullptr || stream->Finish(error);
    };
    std::string error;
    bool failed = false;
    bool started = false;
    const auto start = [&] {
        if (toFile) {
            file = toStdout ? stdout : std::fopen(target.c_str(), "wb");
            if (file == nullptr) {
                error = std::generic_category().message(errno);
                return false;
            }
            stream = std::make_unique<StreamSink>(file);
        }
        started = true;
        return output->Start(error) && flushed(error);
    };

    FileDecoder::FollowSettings followSettings;
    followSettings.stop = &stop;
    followSettings.stampArrival = line.stampArrival;
    followSettings.message = say;
    const auto piece = [&](DecodedFile&& decoded) {
        if (archiveError.empty() && !archive.CommitArrived(archiveError)) {
            stop.Request();
        }
        if (failed || (!started && RecordCount(decoded.tables) == 0)) {
            return;
        }
        if ((!started && !start()) || !output->Piece(decoded.tables, error) || !flushed(error)) {
            failed = true;
            stop.Request();
        }
    };
    const ReadResult result = decoder.Follow(log, followSettings, piece);
    failed = failed || (started && (!output->End(error) || !flushed(error)));
    if (failed) {
        if (file != nullptr && file != stdout) {
            std::fclose(file);
        }
        messages.Say(toServer ? error
                              : (toStdout ? std::string("standard output") : target) +
                                    " has not been written: " + error);
        return kExitFailure;
    }
    if (file != nullptr && file != stdout && std::fclose(file) != 0) {
        messages.Say(target + " has not been written: " + std::generic_category().message(errno));
        return kExitFailure;
    }
    if (!result.ok) {
        messages.Say(result.error);
        return kExitFailure;
    }
    std::string archived;
    if (!archiveError.empty() || !archive.Finish(archiveError, archived)) {
        messages.Say(archiveError);
        return kExitFailure;
    }
    if (exporting && !started) {
        if (!archived.empty()) {
            messages.Say(archived);
        }
        messages.Say(NoRecordText(profile.ProgramName()));
        if (sharing) {
            sharing->Finish(true);
        }
        return kExitFailure;
    }
    if (toFile && !toStdout) {
        messages.Say(target + std::string(kWrittenSuffix));
    }
    if (!archived.empty()) {
        messages.Say(archived);
    }
    return sharing ? sharing->Finish(true) : kExitOk;
}
#endif

}  // namespace

std::string ProgramDirectory(const char* argv0) {
    std::error_code ec;
#ifdef _WIN32
    fs::path self;
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            break;
        }
        if (length < name.size()) {
            name.resize(length);
            self = fs::path(name);
            break;
        }
        name.resize(name.size() * 2);
    }
#else
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
#endif
    if (ec || self.empty()) {
        self = fs::absolute(argv0 != nullptr ? argv0 : "", ec);
    }
    return self.parent_path().string();
}

int RunProgram(const TelemetryProfile& profile, int argc, char** argv, WindowRunner runner,
               const SiblingProfiles& siblings) {
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails with its own message (and the partial output
    // is removed) instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
    // Capture logs, exports and reports go through standard input and output byte for byte,
    // as elsewhere: no line ends turned into CR LF, no stop at a Ctrl+Z byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string program(profile.ProgramName());
    const Messages messages(program);
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.error.empty()) {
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
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    // Values of conf.ini that cannot be read are said at every start; the window also shows
    // them in its status line.
    const ProgramPlaces places = FindProgramPlaces(ProgramDirectory(argv0));
    const Settings settings = LoadSettings(places.ConfigDir, places.PicturesDir);
    for (const std::string& problem : settings.Problems) {
        messages.Say(problem);
    }
    for (const std::string& key : line.plot) {
        if (!FindPlotField(profile, key)) {
            return messages.Usage("--plot: no field '" + key + "' (see --list-fields)");
        }
    }
    if (line.mode == RunMode::Window) {
        if (runner == nullptr) {
            return messages.Usage(
                "the window is not built into this program; use --csv, --tlm or --summary");
        }
        Viewer viewer(profile, DecimalSeparatorFromEnvironment(), places.ProgramDir);
        viewer.Decoder().Siblings = siblings;
        viewer.ModuleDir = places.ModuleDir;
        viewer.ConfigDir = places.ConfigDir;
        viewer.ImagePath = places.PicturesDir;
        viewer.PlotKeys = line.plot;
        ArchiveRun archive(profile, viewer.CurrentPath);
        std::string error;
        if (!archive.Begin(line, viewer.Decoder(), error)) {
            messages.Say(error);
            return kExitFailure;
        }
        std::vector<std::string> logs;
        for (const std::string& log : line.logs) {
            logs.push_back(FullPath(log));
        }
        // The toolkit sees the program's name and its own options, never a capture log.
        std::vector<std::string> windowArgs{argc > 0 ? std::string(argv[0]) : program};
        windowArgs.insert(windowArgs.end(), line.windowOptions.begin(), line.windowOptions.end());
        std::vector<char*> windowArgv;
        for (std::string& arg : windowArgs) {
            windowArgv.push_back(arg.data());
        }
        windowArgv.push_back(nullptr);
        return runner(viewer, logs, static_cast<int>(windowArgs.size()), windowArgv.data());
    }
    if (line.logs.empty()) {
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
    if (line.follow) {
#ifdef _WIN32
        return messages.Usage("--follow is not available on Windows");
#else
        return RunFollow(profile, line, argv0, siblings, settings, messages);
#endif
    }
    return RunHeadless(profile, line, argv0, siblings, settings, messages);
}

}  // namespace orvanta
