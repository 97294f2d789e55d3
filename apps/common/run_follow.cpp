#include "apps/common/run_follow.h"

#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "apps/common/general_options.h"
#include "apps/common/pipeline.h"
#include "apps/common/process_setup.h"
#include "outputs/atomic_file.h"
#include "outputs/other_program_output.h"
#include "outputs/output_descriptor.h"
#include "outputs/output_file.h"
#include "outputs/summary/summary_output.h"
#include "sources/kiss/kiss_tcp_follower.h"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// Where the records of a follow go.
struct FollowTarget {
    bool exporting = false;  // --sids or --archive alone write no records output
    bool toServer = false;
    bool toFile = false;
    bool toStdout = false;
    std::string path;  // the file, when the output goes to one
};

FollowTarget TargetOf(const CommandLine& line, const std::string& log, bool live) {
    FollowTarget target;
    target.exporting = RecordsOutput(line) != nullptr;
    target.toServer = line.influxUrl.has_value();
    target.toFile = target.exporting && !target.toServer;
    target.toStdout =
        target.toFile && (line.output ? *line.output == "-" : live || log == kStandardInputName);
    target.path = line.output.value_or(OutputPathFor(log, ExtensionOf(line)));
    return target;
}

// Before anything is read: the output is not the log, the log can be read, the output can be
// made and does not replace the other program's. The exit status when one of these fails.
std::optional<int> CheckFollow(const FollowTarget& target, const CommandLine& line,
                               const std::string& log, bool live, const InputBatch& loader,
                               const Messages& messages) {
    const bool toNamedFile = target.toFile && !target.toStdout;
    if (toNamedFile && !live && log != kStandardInputName && SameFile(target.path, log)) {
        return messages.Usage(target.path + " would take both the output and the capture log");
    }
    if (!live && log != kStandardInputName) {
        // A log that cannot be read leaves no output behind.
        const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            messages.Say(log + ": " + std::generic_category().message(errno));
            return kExitFailure;
        }
        ::close(fd);
    }
    if (toNamedFile) {
        // The output is created only with the first record; one that could not be is said now.
        std::error_code ec;
        const bool exists = fs::exists(target.path, ec);
        fs::path directory = fs::path(target.path).parent_path();
        if (directory.empty()) {
            directory = ".";
        }
        if (::access(exists ? target.path.c_str() : directory.c_str(),
                     exists ? W_OK : W_OK | X_OK) != 0) {
            messages.Say(target.path + ": " + std::generic_category().message(errno));
            return kExitFailure;
        }
    }
    if (toNamedFile && !line.output) {
        if (const std::optional<std::string> other = OtherProgramOf(
                target.path, ExtensionOf(line), loader.Profile(), loader.Decoder().siblings)) {
            messages.Say(
                OtherProgramText(target.path, *other, "choose another name with --output"));
            return kExitFailure;
        }
    }
    return std::nullopt;
}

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

// The records output of a follow, fed through its sink. It is opened with the first record:
// a follow that ends without one leaves no file behind and replaces none. Whatever went to
// it is flushed at once.
class FollowOutput {
  public:
    FollowOutput(const FollowTarget& target, const OutputDescriptor* output,
                 const SinkContext& context)
        : target_(target), sink_(MakeRecordSink(output, context, out_)) {}
    FollowOutput(const FollowOutput&) = delete;
    FollowOutput& operator=(const FollowOutput&) = delete;

    bool Started() const { return started_; }

    // The records of one read; false once the output has failed.
    bool Take(const TableSet& tables) {
        if (failed_ || (!started_ && RecordCount(tables) == 0)) {
            return true;
        }
        if ((!started_ && !Start()) || !sink_->Piece(tables, error_) || !Flushed()) {
            failed_ = true;
            return false;
        }
        return true;
    }

    // After the follow: ends the output and closes its file. The exit status when the output
    // could not be written.
    std::optional<int> End(const Messages& messages) {
        failed_ = failed_ || (started_ && (!sink_->End(error_) || !Flushed()));
        if (failed_) {
            if (file_ != nullptr && file_ != stdout) {
                std::fclose(file_);
            }
            messages.Say(target_.toServer
                             ? error_
                             : (target_.toStdout ? std::string("standard output") : target_.path) +
                                   " has not been written: " + error_);
            return kExitFailure;
        }
        if (file_ != nullptr && file_ != stdout && std::fclose(file_) != 0) {
            messages.Say(target_.path +
                         " has not been written: " + std::generic_category().message(errno));
            return kExitFailure;
        }
        return std::nullopt;
    }

  private:
    bool Start() {
        if (target_.toFile) {
            file_ = target_.toStdout ? stdout : std::fopen(target_.path.c_str(), "wb");
            if (file_ == nullptr) {
                error_ = std::generic_category().message(errno);
                return false;
            }
            stream_ = std::make_unique<StreamSink>(file_);
        }
        started_ = true;
        return sink_->Start(error_) && Flushed();
    }
    bool Flushed() { return stream_ == nullptr || stream_->Finish(error_); }

    const FollowTarget& target_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<StreamSink> stream_;
    LateSink out_{stream_};
    std::unique_ptr<RecordSink> sink_;
    std::string error_;
    bool failed_ = false;
    bool started_ = false;
};

}  // namespace

// The export of the records as they are decoded (the CSV's header row first), each piece
// flushed at once or sent to the server. The output is written in place: it is a live view
// of the pass, and complete whenever the follow ends. --sids --follow alone writes no output.
int RunFollow(const TelemetryProfile& profile, const CommandLine& line,
              const std::string& programDir, const SiblingProfiles& siblings,
              const Settings& settings, const Messages& messages) {
    FollowStop stop;
    EndFollowOnSignals(stop);
    Pipeline pipeline(profile, programDir, siblings, false);
    pipeline.DecodeHeadless();
    const std::string log = pipeline.SelectFollowed(line);
    const std::optional<KissAddress> kiss = KissAddressOf(line);
    const FollowTarget target = TargetOf(line, log, kiss.has_value());
    if (const std::optional<int> status =
            CheckFollow(target, line, log, kiss.has_value(), pipeline.loader, messages)) {
        return *status;
    }
    if (const std::optional<int> status = pipeline.StartSharing(
            line, settings, target.toStdout || line.mode == RunMode::Summary, messages)) {
        return *status;
    }
    const SayFunction say = [&messages](const std::string& text) { messages.Say(text); };
    // --archive: each read's frames are committed once the read is done.
    ArchiveRun& archive = pipeline.archive;
    archive.Say = say;
    archive.Failed = [&stop] { stop.Request(); };
    std::string archiveError;
    if (!pipeline.ConnectFrameSinks(line, archiveError)) {
        messages.Say(archiveError);
        return kExitFailure;
    }
    const FieldTexts fields = profile.Captions(pipeline.decimalSeparator);
    const SinkContext context{profile, fields, settings,
                              line,    say,    [&stop] { return stop.Requested(); }};
    FollowOutput output(target, target.exporting ? RecordsOutput(line) : nullptr, context);

    FileDecoder::FollowSettings followSettings;
    followSettings.stop = &stop;
    followSettings.stampArrival = line.stampArrival;
    followSettings.message = say;
    // A field that enters or leaves yellow or red is said as it happens.
    std::optional<LimitTracker> limits;
    if (!settings.limits.Empty()) {
        limits.emplace(settings.limits);
    }
    const char separator = pipeline.decimalSeparator;
    const auto limitChanged = [&](const LimitChange& change, std::string_view rxLine) {
        messages.Say(LimitChangeText(settings.limits, change, rxLine, separator));
    };
    const auto piece = [&](DecodedFile&& decoded) {
        if (limits) {
            limits->StepTables(decoded.tables, limitChanged);
        }
        if (archiveError.empty() && !archive.CommitArrived(archiveError)) {
            stop.Request();
        }
        if (!output.Take(decoded.tables)) {
            stop.Request();
        }
        // --kiss --summary: the records are kept for the summary at the end.
        if (line.mode == RunMode::Summary) {
            pipeline.loader.JoinTables(std::move(decoded));
        }
    };
    ReadResult result;
    if (kiss) {
        KissTcpFollower follower(*kiss);
        followSettings.stampArrival = true;
        result = pipeline.loader.Decoder().FollowWith(follower, log, followSettings, piece);
    } else {
        result = pipeline.loader.Decoder().Follow(log, followSettings, piece);
    }
    if (const std::optional<int> status = output.End(messages)) {
        return *status;
    }
    if (!result.ok) {
        messages.Say(result.error);
        return kExitFailure;
    }
    if (kiss && !result.skipped.empty()) {
        messages.Say(log + ": " + result.skipped);
    }
    if (line.mode == RunMode::Summary) {
        std::string error;
        if (!WriteStandardOutput(SummaryText(pipeline.loader.Tables()) +
                                     FramesLine(pipeline.loader.BatchCounts()) + "\n" +
                                     (limits ? LimitLines(*limits) : std::string()),
                                 error)) {
            messages.Say(error);
            return kExitFailure;
        }
    }
    std::string archived;
    if (!archiveError.empty() || !archive.Finish(archiveError, archived)) {
        messages.Say(archiveError);
        return kExitFailure;
    }
    if (target.exporting && !output.Started()) {
        if (!archived.empty()) {
            messages.Say(archived);
        }
        messages.Say(NoRecordText(profile.ProgramName()));
        if (pipeline.sharing) {
            pipeline.sharing->Finish(true);
        }
        return kExitFailure;
    }
    if (target.toFile && !target.toStdout) {
        messages.Say(target.path + std::string(kWrittenSuffix));
    }
    if (!archived.empty()) {
        messages.Say(archived);
    }
    const int status = pipeline.sharing ? pipeline.sharing->Finish(true) : kExitOk;
    return status == kExitOk && line.checkLimits && limits && limits->AnyRed() ? kExitLimitsRed
                                                                               : status;
}

}  // namespace orvanta

#endif
