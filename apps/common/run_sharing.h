// --sids and --sids-dry-run of the headless runs: checks the station settings, tells the
// decoder's frames to the uploader (or prints the requests), and at the end waits for the
// sending and says what became of the frames.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "apps/common/command_line.h"
#include "core/telemetry_profile.h"
#include "outputs/settings/settings_file.h"

namespace orvanta {

// How long a batch run waits for servers that keep failing before it leaves the frames
// waiting for a later run.
inline constexpr int kSharingGiveUpSeconds = 60;

class SharingRun {
  public:
    using Say = std::function<void(std::string_view)>;

    // Whether the command line asks for sharing.
    static bool Asked(const CommandLine& line) { return line.sids || line.sidsDryRun; }
    // Starts sharing as the command line asks; none when it cannot start (the reason said,
    // `exitCode` set). `stdoutTaken`: the run's output goes to standard output, where a dry
    // run cannot print.
    static std::unique_ptr<SharingRun> Start(const CommandLine& line, const Settings& settings,
                                             bool stdoutTaken, const Say& say, int& exitCode);
    ~SharingRun();
    SharingRun(const SharingRun&) = delete;
    SharingRun& operator=(const SharingRun&) = delete;

    // To be told of every decoded frame.
    DecodedFrameSink* Sink();
    // After the batch or the follow: waits for the servers (a batch up to
    // kSharingGiveUpSeconds of failures, the end of a follow a few seconds), stops, and says
    // what was shared. The exit status: 1 when frames wait or were refused after a batch.
    int Finish(bool follow);

  private:
    struct Parts;
    explicit SharingRun(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace orvanta
