/*
 * Gives a run its station archive steps in two builds. With ORVANTA_HAVE_ARCHIVE, Begin checks the
 * --from-archive archive and passes the decoder its time range, then opens the --archive import
 * and makes it the decoder's frame sink; Finish and CommitArrived commit it. Without it, every
 * step succeeds and only ArchiveOptionsMissing refuses the options.
 */
#include "apps/common/run_archive.h"

#include "sources/capture_log/capture_log_follower.h"
#ifdef ORVANTA_HAVE_ARCHIVE
#include "outputs/archive/archive.h"
#endif

namespace orvanta {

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
        import_->Say = Say;
        if (line.follow) {
            // A follow holds no lock on the archive while it waits for frames.
            import_->Live(Say, Failed);
        }
        // Reset on failure, so Importing is false and Finish and CommitArrived succeed without an
        // import.
        if (!import_->Open(*line.archive, error)) {
            import_.reset();
            return false;
        }
        // This replaces the decoder's sink; Pipeline then puts the sharing ahead of it.
        decoder.decodedFrames = import_.get();
    }
    return true;
}

bool ArchiveRun::Finish(std::string& error, std::string& note) {
    // With no import, `note` stays as it was.
    if (import_ == nullptr) {
        return true;
    }
    if (!import_->Finish(error)) {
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
        // When both options are given, --archive is the one named.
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
