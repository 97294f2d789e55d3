#include "apps/common/run_batch.h"

#include <optional>
#include <string>
#include <vector>

#include "apps/common/pipeline.h"
#include "apps/common/run_satnogs.h"
#include "outputs/atomic_file.h"
#include "outputs/end_signals.h"
#include "outputs/frame_log/frame_log_output.h"
#include "outputs/influx_server/influx_server_output.h"
#include "outputs/other_program_output.h"
#include "outputs/output_descriptor.h"
#include "outputs/output_file.h"
#include "outputs/summary/summary_output.h"

namespace orvanta {

namespace {

// Decodes the batch file by file, through the same steps as the window, joining the tables only:
// the outputs take their captions and the record they show from the profile, so no chart
// model or record display is made. A log without any frame of a known kind is said so. On
// failure the status line names the file and the reason.
bool LoadBatch(InputBatch& loader, FrameLogSink* extraLog, const Messages& messages,
               unsigned threads) {
    InputBatch::LoadSettings settings;
    settings.extraLog = extraLog;
    settings.threads = threads;
    settings.tablesOnly = true;
    settings.fileRead = [&messages, &loader](const std::string& path, const DecodedFile& file) {
        if (!file.result.skipped.empty()) {
            messages.Say(path + ": " + file.result.skipped);
        }
        if (file.Records() == 0) {
            std::string text = path + ": " + NoKnownFrameText(file.counts, file.noun);
            if (file.counts.handedOn == 0) {
                // Perhaps a file of a format not read, or one taken for another.
                text.append("; ").append(ReadFormatsText(loader.Decoder().Sources()));
            }
            messages.Say(text);
        }
    };
    return loader.LoadList(settings);
}

// A name derived from the capture log (no --output) does not replace an output of the other
// program of the family: the refusal to say, or nothing.
std::optional<std::string> OtherProgramRefusal(const InputBatch& loader, const CommandLine& line) {
    if (line.output) {
        return std::nullopt;
    }
    const std::string path = OutputPathFor(loader.currentPath, ExtensionOf(line));
    if (const std::optional<std::string> other =
            OtherProgramOf(path, ExtensionOf(line), loader.Profile(), loader.Decoder().siblings)) {
        return OtherProgramText(path, *other, "choose another name with --output");
    }
    return std::nullopt;
}

// What every batch run shares: the pipeline with the loaded batch, where its output goes and
// the --frame-log file.
struct BatchRun {
    BatchRun(const TelemetryProfile& profile, const std::string& programDir,
             const SiblingProfiles& siblings)
        : pipeline(profile, programDir, siblings, false), loader(pipeline.loader) {}

    Pipeline pipeline;
    InputBatch& loader;
    bool toStdout = false;
    FrameLogFile frameLog;
};

// Checks the outputs, starts the sharing and the archive import, opens the frame log and
// loads the batch. Returns the exit status when the run ends here.
std::optional<int> LoadHeadless(BatchRun& run, const CommandLine& line, const Settings& settings,
                                const Messages& messages) {
    // A signal ends the run without leaving a half-written output behind.
    RemoveOutputsOnEndSignal();
    InputBatch& loader = run.loader;
    run.pipeline.DecodeHeadless();
    run.pipeline.SelectBatch(line);

    // Without --output, the output of a batch named after standard input goes to standard
    // output: there is no file name to make its name from.
    run.toStdout = line.output ? *line.output == "-"
                               : loader.selectedLogs.back() == kStandardInputName ||
                                     line.fromSatnogs.has_value();
    if (line.frameLog && line.mode != RunMode::Summary && line.mode != RunMode::Sids &&
        !run.toStdout && !line.influxUrl) {
        // The file the export or report will go to once the batch has loaded.
        const std::string target =
            line.output ? *line.output
                        : OutputPathFor(loader.selectedLogs.back(), ExtensionOf(line));
        if (SameFile(target, *line.frameLog)) {
            return messages.Usage(target + " would take both the output and the frame log");
        }
    }
    // The decoded frames go to the sharing and to the archive import, when asked for.
    // --summary prints to standard output; --sids or --archive alone write nothing there.
    const bool stdoutTaken = line.mode == RunMode::Summary || line.mode == RunMode::CheckLimits ||
                             (run.toStdout && line.mode != RunMode::Sids &&
                              line.mode != RunMode::Archive && !line.influxUrl);
    if (const std::optional<int> status =
            run.pipeline.StartSharing(line, settings, stdoutTaken, messages)) {
        return status;
    }
    std::string error;
    if (line.fromSatnogs) {
        // The frames come from the DB's API, within --since and --until.
        FileDecoder& decoder = loader.Decoder();
        if (!PrepareSatnogs(
                settings, decoder, [&messages](const std::string& text) { messages.Say(text); },
                error)) {
            messages.Say(error);
            return kExitFailure;
        }
        decoder.ArchiveSince = line.since;
        decoder.ArchiveUntil = line.until;
    }
    if (line.frameLog && !run.frameLog.Open(*line.frameLog, loader.selectedLogs, error)) {
        messages.Say(error);
        return kExitFailure;
    }
    FrameLogSink* const extraLog = line.frameLog ? &run.frameLog : nullptr;
    run.pipeline.archive.Say = [&messages](const std::string& text) { messages.Say(text); };
    if (!run.pipeline.ConnectFrameSinks(line, error)) {
        messages.Say(error);
        return kExitFailure;
    }
    if (!LoadBatch(loader, extraLog, messages, line.threads)) {
        messages.Say(loader.StatusLine());
        return kExitFailure;
    }
    return std::nullopt;
}

// After the main output: the frame log and the archive import are committed, --summary's
// text goes to standard output, then every output written is named and the sharing ends.
int FinishHeadless(BatchRun& run, const CommandLine& line, const Messages& messages,
                   const std::string& written, const std::string* standardOutput = nullptr) {
    std::string error;
    if (line.frameLog) {
        if (!run.frameLog.Commit(error)) {
            messages.Say(error);
            return kExitFailure;
        }
    }
    std::string archived;
    if (!run.pipeline.archive.Finish(error, archived)) {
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
        messages.Say(run.frameLog.Target() + std::string(kWrittenSuffix));
    }
    if (!archived.empty()) {
        messages.Say(archived);
    }
    return run.pipeline.sharing ? run.pipeline.sharing->Finish(false) : kExitOk;
}

// --summary: each table's record count and first and last receive time, then the frames,
// then the fields that left their limits.
int RunSummary(BatchRun& run, const CommandLine& line, const Messages& messages,
               const std::string& limitLines) {
    const std::string text =
        SummaryText(run.loader.Tables()) + FramesLine(run.loader.BatchCounts()) + "\n" + limitLines;
    return FinishHeadless(run, line, messages, std::string(), &text);
}

// --check-limits alone: the fields that left their limits.
int RunCheckLimits(BatchRun& run, const CommandLine& line, const Settings& settings,
                   const Messages& messages, const std::string& limitLines) {
    if (settings.limits.Empty()) {
        messages.Say("--check-limits: no field has limits (" + std::string(kLimitsFileName) + ")");
    }
    return FinishHeadless(run, line, messages, std::string(), &limitLines);
}

// The run's own status, or 3 when --check-limits saw a field go red and the run went well.
int WithLimits(int status, const CommandLine& line, const LimitTracker* limits) {
    return status == kExitOk && line.checkLimits && limits != nullptr && limits->AnyRed()
               ? kExitLimitsRed
               : status;
}

// --sids or --archive alone: the decoded frames were all the run was for.
int RunFramesOnly(BatchRun& run, const CommandLine& line, const Messages& messages) {
    return FinishHeadless(run, line, messages, std::string());
}

// --csv, --tlm, --json and --influx: the records through the output's sink, as one piece,
// to its file, standard output or (--influx-url) a server. What the sink says is said once
// the output is written.
int WriteRecordsOutput(BatchRun& run, const TelemetryProfile& profile, const CommandLine& line,
                       const Settings& settings, const Messages& messages,
                       const FieldTexts& fields) {
    InputBatch& loader = run.loader;
#ifdef ORVANTA_HAVE_NETWORK
    if (line.influxUrl) {
        const int status =
            SendInfluxPoints(line, profile, loader.Tables(), settings,
                             [&messages](const std::string& text) { messages.Say(text); });
        return status != kExitOk ? status : FinishHeadless(run, line, messages, std::string());
    }
#endif
    const OutputDescriptor* output = RecordsOutput(line);
    std::vector<std::string> notes;
    const SinkContext context{profile, fields, settings, line,
                              [&notes](const std::string& text) { notes.push_back(text); }};
    const auto write = [&](TextSink& out) { WriteRecords(*output, context, out, loader.Tables()); };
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
        if (const std::optional<std::string> refusal = OtherProgramRefusal(loader, line)) {
            messages.Say(*refusal);
            return kExitFailure;
        }
        const OutputRequest request{loader.currentPath, loader.selectedLogs,
                                    line.output.value_or(std::string())};
        const OutputResult result = WriteOutput(request, ExtensionOf(line), write);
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
int RunReport(BatchRun& run, const TelemetryProfile& profile, const CommandLine& line,
              const Settings& settings, const Messages& messages) {
    InputBatch& loader = run.loader;
    const std::int32_t total =
        profile.CounterTotal(loader.Tables(), profile.DefaultSlot()).value_or(0);
    const std::int32_t last = std::max<std::int32_t>(1, total);
    const std::int32_t record = line.record.value_or(1);
    if (record < 1 || record > last) {
        return messages.Usage("--record " + std::to_string(record) + " is outside 1 to " +
                              std::to_string(last));
    }
    FieldTexts fields = profile.Captions(run.pipeline.decimalSeparator);
    profile.ShowValues(fields, loader.Tables(), record);
    return WriteRecordsOutput(run, profile, line, settings, messages, fields);
}

}  // namespace

int RunBatch(const TelemetryProfile& profile, const CommandLine& line,
             const std::string& programDir, const SiblingProfiles& siblings,
             const Settings& settings, const Messages& messages) {
    BatchRun run(profile, programDir, siblings);
    if (const std::optional<int> status = LoadHeadless(run, line, settings, messages)) {
        return *status;
    }
    // The fields' limits over the whole batch, for --summary and --check-limits.
    std::optional<LimitTracker> limits;
    std::string limitLines;
    if (!settings.limits.Empty() && (line.mode == RunMode::Summary || line.checkLimits)) {
        limits.emplace(settings.limits);
        limits->StepTables(run.loader.Tables(), {}, line.threads);
        limitLines = LimitLines(*limits);
    }
    const LimitTracker* const tracked = limits ? &*limits : nullptr;
    if (line.mode == RunMode::CheckLimits) {
        return WithLimits(RunCheckLimits(run, line, settings, messages, limitLines), line, tracked);
    }
    if (line.mode == RunMode::Summary) {
        return WithLimits(RunSummary(run, line, messages, limitLines), line, tracked);
    }
    // With another output the limit lines are said on standard error.
    if (line.checkLimits) {
        for (std::size_t start = 0; start < limitLines.size();) {
            const std::size_t end = limitLines.find('\n', start);
            messages.Say(std::string_view(limitLines).substr(start, end - start));
            start = end + 1;
        }
    }
    // An export or report of no record at all is not written (nor its frame log): it would
    // only replace a file of the same name, perhaps the other program's export of the log.
    const OutputDescriptor* records = RecordsOutput(line);
    if (records != nullptr && RecordCount(run.loader.Tables()) == 0) {
        messages.Say(NoRecordText(profile.ProgramName()));
        return kExitFailure;
    }
    if (line.mode == RunMode::Tlm) {
        return WithLimits(RunReport(run, profile, line, settings, messages), line, tracked);
    }
    if (records != nullptr) {
        return WithLimits(WriteRecordsOutput(run, profile, line, settings, messages,
                                             profile.Captions(run.pipeline.decimalSeparator)),
                          line, tracked);
    }
    if (line.mode != RunMode::Window) {
        // --sids or --archive alone
        return WithLimits(RunFramesOnly(run, line, messages), line, tracked);
    }
    return kExitUsage;
}

}  // namespace orvanta
