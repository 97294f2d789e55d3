// What --archive and --from-archive add to a run: the import of every decoded frame into the
// station archive, and the archive read in place of capture logs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "apps/common/command_line.h"
#include "core/telemetry_profile.h"
#include "viewer/file_decoder.h"

namespace orvanta {

class ArchiveImport;  // outputs/archive/archive.h

// Empty when this build has what the command line asks for; else the usage message.
std::string ArchiveOptionsMissing(const CommandLine& line);

class ArchiveRun {
  public:
    // `source` names the capture log being decoded (the viewer's current path).
    ArchiveRun(const TelemetryProfile& profile, const std::string& source);
    ~ArchiveRun();
    ArchiveRun(const ArchiveRun&) = delete;
    ArchiveRun& operator=(const ArchiveRun&) = delete;

    // Before the logs are decoded: checks the archive --from-archive reads and gives the
    // decoder its time range; opens the --archive import and tells the decoder to feed it.
    // False with `error` when either cannot be done.
    bool Begin(const CommandLine& line, FileDecoder& decoder, std::string& error);
    // Once the run's outputs are written: commits the import; `note` says what it added.
    bool Finish(std::string& error, std::string& note);
    // During a follow: commits what has arrived and goes on.
    bool CommitArrived(std::string& error);
    bool Importing() const { return import_ != nullptr; }

    // Said while the import waits for another program that writes the archive.
    std::function<void(const std::string&)> Say;
    // A follow's import stores what has arrived on a thread of its own; this is called (from
    // that thread) when a store fails, to end the follow.
    std::function<void()> Failed;

  private:
    const TelemetryProfile& profile_;
    const std::string& source_;
    std::unique_ptr<ArchiveImport> import_;
};

}  // namespace orvanta
