/*
 * Builds, feeds and ends the frame sharing of a headless run. Start checks the command line and
 * the station settings, then makes either a dry run that prints requests to standard output or a
 * FrameUploader that keeps its state at SharingStatePath(). Sink hands whichever of the two exists
 * to the decoder. Finish reports skipped frames, waits for and stops the uploader, and turns its
 * counts into an exit code. Without ORVANTA_HAVE_SHARING, Start always refuses with kExitUsage, so
 * Sink and Finish are never reached through a SharingRun.
 */
#include "apps/common/run_sharing.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

#include "apps/common/run_program.h"

#ifdef ORVANTA_HAVE_SHARING
#include "outputs/sharing/frame_uploader.h"
#include "outputs/sharing/share_state.h"
#include "outputs/sharing/sids_request.h"
#endif

namespace orvanta {

#ifdef ORVANTA_HAVE_SHARING

namespace {

// What a follow's end gives the servers that are still being sent to.
constexpr std::chrono::seconds kFollowEndWait{5};

// Plural(1, "frame") gives "1 frame"; Plural(0, "frame") and Plural(3, "frame") give "0 frames"
// and "3 frames".
std::string Plural(std::int64_t count, std::string_view one) {
    return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

}  // namespace

// Start fills exactly one of `dryRun` and `uploader`. Sink and Finish test only `dryRun` and
// otherwise use `uploader`.
struct SharingRun::Parts {
    Say say;
    std::unique_ptr<FrameUploader> uploader;
    std::unique_ptr<SidsDryRun> dryRun;
};

std::unique_ptr<SharingRun> SharingRun::Start(const CommandLine& line, const Settings& settings,
                                              bool stdoutTaken, const Say& say, int& exitCode) {
    // This is set first so that a caller reading `exitCode` after a successful start sees kExitOk.
    exitCode = kExitOk;
    // This usage error is found before the settings are looked at, so it wins over missing station
    // keys.
    if (line.sidsDryRun && stdoutTaken) {
        say("--sids-dry-run prints to standard output, which the output takes; name an output "
            "file with --output");
        exitCode = kExitUsage;
        return nullptr;
    }
    const std::vector<std::string> missing = MissingStationKeys(settings.Station);
    if (!missing.empty()) {
        say(MissingKeysText(missing, settings.SourcePath));
        exitCode = kExitFailure;
        return nullptr;
    }
    // A SIDS_URL that was set but cannot be used does not mean the default server.
    if (!settings.Station.SidsUrlProblem.empty()) {
        say("frames are not shared: " + settings.Station.SidsUrlProblem);
        exitCode = kExitFailure;
        return nullptr;
    }
    auto parts = std::make_unique<Parts>();
    parts->say = say;
    const SharingStation station = *SharingStationOf(settings.Station);
    if (line.sidsDryRun) {
        parts->dryRun = std::make_unique<SidsDryRun>(station, stdout);
    } else {
        parts->uploader = std::make_unique<FrameUploader>(SharingStatePath(), station);
        // The lambda holds its own copy of `say`, so the uploader's messages still reach it after
        // Start returns.
        parts->uploader->onMessage = [say](const std::string& text) { say(text); };
        std::string error;
        // An uploader that cannot start gives no SharingRun at all, and `exitCode` is
        // kExitFailure.
        if (!parts->uploader->Start(error)) {
            say("frames cannot be shared: " + error);
            exitCode = kExitFailure;
            return nullptr;
        }
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<SharingRun>(new SharingRun(std::move(parts)));
}

SharingRun::SharingRun(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SharingRun::~SharingRun() = default;

DecodedFrameSink* SharingRun::Sink() {
    if (parts_->dryRun) {
        return parts_->dryRun.get();
    }
    return parts_->uploader.get();
}

int SharingRun::Finish(bool follow) {
    const Say& say = parts_->say;
    // The skipped frames are counted by whichever part exists, before any waiting.
    const std::int64_t skipped =
        parts_->dryRun ? parts_->dryRun->Skipped() : parts_->uploader->Counts().skipped;
    if (skipped > 0) {
        say(Plural(skipped, "frame") +
            " not shared: incomplete, or without a receive time of their own");
    }
    if (parts_->dryRun) {
        // The requests went to standard output, which may have failed them.
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            say("standard output has not been written: " +
                std::generic_category().message(errno != 0 ? errno : EIO));
            return kExitFailure;
        }
        say("sharing dry run: " + Plural(parts_->dryRun->Requests(), "request") +
            " printed, nothing sent");
        return kExitOk;
    }
    FrameUploader& uploader = *parts_->uploader;
    // A follow waits kFollowEndWait (5 s); a batch waits kSharingGiveUpSeconds (60 s).
    const std::chrono::milliseconds wait =
        follow ? std::chrono::milliseconds(kFollowEndWait)
               : std::chrono::milliseconds(std::chrono::seconds(kSharingGiveUpSeconds));
    uploader.WaitUntilShared(wait);
    uploader.Stop();
    // The counts are read after Stop, so they are the final ones that get reported.
    const UploaderCounts counts = uploader.Counts();
    say("sharing: " + std::to_string(counts.sent) + " sent, " + std::to_string(counts.refused) +
        " refused, " + std::to_string(counts.waiting) + " waiting");
    if (counts.waiting > 0) {
        say(Plural(counts.waiting, "frame") + " wait to be shared (" + uploader.StatePath() +
            "); a later run with --sids sends them");
    }
    // The end of a follow always exits with kExitOk. A batch with, for example, 10 sent, 0 refused
    // and 2 waiting exits with kExitFailure.
    if (follow) {
        return kExitOk;
    }
    return counts.waiting > 0 || counts.refused > 0 ? kExitFailure : kExitOk;
}

#else

struct SharingRun::Parts {};

// Start always refuses here, so the Sink and Finish below only give neutral answers.
std::unique_ptr<SharingRun> SharingRun::Start(const CommandLine&, const Settings&, bool,
                                              const Say& say, int& exitCode) {
    say("sharing frames is not built into this program (it needs the network part)");
    exitCode = kExitUsage;
    return nullptr;
}

SharingRun::SharingRun(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SharingRun::~SharingRun() = default;

DecodedFrameSink* SharingRun::Sink() {
    return nullptr;
}

int SharingRun::Finish(bool) {
    return kExitOk;
}

#endif

}  // namespace orvanta
