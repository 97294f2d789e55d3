// The pipeline every run builds from the options, the batch, the follow and the window alike:
// sources -> decoder -> sinks. The source end opens the inputs (the capture logs, or the
// station archive of --from-archive); the decoder is the input batch's (the window's viewer
// is one); the sinks are the records
// output (outputs/<name>/) and the outputs that take every decoded frame (the archive import,
// the sharing).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/messages.h"
#include "apps/common/run_archive.h"
#include "apps/common/run_sharing.h"
#include "outputs/settings/settings_file.h"
#include "viewer/viewer.h"

namespace orvanta {

class Pipeline {
  public:
    // `window`: the pipeline of the window, whose loader is its Viewer; a headless run loads
    // its inputs into the tables alone and builds no window state.
    Pipeline(const TelemetryProfile& profile, const std::string& programDir,
             const SiblingProfiles& siblings, bool window);
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The source end: the inputs of the line, as the decoder opens them (full paths; "-" for
    // standard input).
    static std::vector<std::string> Inputs(const CommandLine& line);
    // A batch: the inputs chosen as one File > Open batch.
    void SelectBatch(const CommandLine& line);
    // A follow: the one input chosen and begun, its path; or the KISS server of --kiss, its
    // HOST:PORT.
    std::string SelectFollowed(const CommandLine& line);

    // The decoder of a run without the window: no window shows the frame log, no chart is
    // drawn.
    void DecodeHeadless();

    // Starts the sharing when the line asks for it; the exit status when it cannot start.
    // `stdoutTaken`: the run's output goes to standard output, where a dry run cannot print.
    std::optional<int> StartSharing(const CommandLine& line, const Settings& settings,
                                    bool stdoutTaken, const Messages& messages);
    // Begins the archive (the one read, the import) and routes the decoded frames: to the
    // sharing, then to the import. False with `error` when the archive cannot be used.
    bool ConnectFrameSinks(const CommandLine& line, std::string& error);

    // The decimal separator of the environment's locale, for the values written as text.
    const char decimalSeparator;

  private:
    std::unique_ptr<InputBatch> loader_;

  public:
    // The inputs' loader: the window's Viewer, or a plain input batch without a window.
    InputBatch& loader;
    std::unique_ptr<SharingRun> sharing;
    ArchiveRun archive;

    // The window's Viewer; only for a pipeline made for the window.
    Viewer& WindowViewer() { return static_cast<Viewer&>(loader); }

  private:
    DecodedFrameSinks frameSinks_;
};

}  // namespace orvanta
