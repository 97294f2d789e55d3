#include "apps/common/run_archive.h"

#ifndef _WIN32
#include <signal.h>
#endif

#include "core/capture_log_follower.h"
#ifdef ORVANTA_HAVE_ARCHIVE
#include "outputs/archive/archive.h"
#endif

namespace orvanta {

namespace {

#ifndef _WIN32
FollowStop* archiveFollowStop = nullptr;

extern "C" void StopArchiveFollow(int) {
    if (archiveFollowStop != nullptr) {
        archiveFollowStop->Request();
    }
}
#endif

}  // namespace

int RunArchiveFollow(const TelemetryProfile& profile, const CommandLine& line,
                     const SiblingProfiles& siblings, const std::string& log,
                     const std::function<void(const std::string&)>& say) {
#ifdef _WIN32
    say("--follow is not available on Windows");
    return 2;
#else
    FollowStop stop;
    archiveFollowStop = &stop;
    // The end signals end the follow normally; one the program was started to ignore stays
    // ignored.
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = StopArchiveFollow;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
    FileDecoder decoder(profile);
    decoder.Siblings = siblings;
    decoder.KeepFrameLog = false;
    decoder.MakeChartRows = false;
    ArchiveRun archive(profile, log);
    std::string error;
    if (!archive.Begin(line, decoder, error)) {
        say(error);
        return 1;
    }
    FileDecoder::FollowSettings settings;
    settings.stop = &stop;
    settings.stampArrival = line.stampArrival;
    settings.message = say;
    const ReadResult result = decoder.Follow(log, settings, [&](DecodedFile&&) {
        if (error.empty() && !archive.CommitArrived(error)) {
            stop.Request();
        }
    });
    std::string archived;
    if (!error.empty() || !archive.Finish(error, archived)) {
        say(error);
        return 1;
    }
    if (!result.ok) {
        say(result.error);
        return 1;
    }
    say(archived);
    return 0;
#endif
}

#ifdef ORVANTA_HAVE_ARCHIVE

std::string ArchiveOptionsMissing(const CommandLine&) {
    return {};
}

ArchiveRun::ArchiveRun(const TelemetryProfile& profile, const std::string& source)
    : profile_(profile), source_(source) {}

ArchiveRun::~ArchiveRun() = default;

bool ArchiveRun::Begin(const CommandLine& line, FileDecoder& decoder, std::string& error) {
    if (line.fromArchive) {
        if (!CheckArchive(*line.fromArchive, error)) {
            return false;
        }
        decoder.ArchiveSince = line.since;
        decoder.ArchiveUntil = line.until;
    }
    if (line.archive) {
        import_ = std::make_unique<ArchiveImport>(profile_, source_);
        if (!import_->Open(*line.archive, error)) {
            import_.reset();
            return false;
        }
        decoder.DecodedFrames = import_.get();
    }
    return true;
}

bool ArchiveRun::Finish(std::string& error, std::string& note) {
    if (import_ == nullptr) {
        return true;
    }
    if (!import_->Commit(error)) {
        return false;
    }
    note = ArchiveCountsText(import_->Path(), import_->Counts());
    return true;
}

bool ArchiveRun::CommitArrived(std::string& error) {
    return import_ == nullptr || import_->Commit(error);
}

#else

// Never made in a build without the archive.
class ArchiveImport {};

std::string ArchiveOptionsMissing(const CommandLine& line) {
    if (line.archive || line.fromArchive) {
        return std::string(line.archive ? "--archive" : "--from-archive") +
               " is not available: this build leaves out the station archive (SQLite)";
    }
    return {};
}

ArchiveRun::ArchiveRun(const TelemetryProfile& profile, const std::string& source)
    : profile_(profile), source_(source) {}

ArchiveRun::~ArchiveRun() = default;

bool ArchiveRun::Begin(const CommandLine&, FileDecoder&, std::string&) {
    return true;
}

bool ArchiveRun::Finish(std::string&, std::string&) {
    return true;
}

bool ArchiveRun::CommitArrived(std::string&) {
    return true;
}

#endif

}  // namespace orvanta
