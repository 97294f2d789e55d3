// Decodes one capture log into fresh tables with the program's reader. The reader's state
// carries over from file to file. Runs on any one thread at a time (the window's loader
// thread or the command line).
#pragma once

#include <string>
#include <vector>

#include "core/capture_log_reader.h"
#include "core/telemetry_profile.h"

namespace orvanta {

struct DecodedFile {
    std::string path;
    ReadResult result;
    TableSet tables;                         // records of this file only
    std::vector<std::string> frameLogLines;  // newest lines only (WindowState::kFrameLogLimit)
};

class FileDecoder {
  public:
    explicit FileDecoder(const TelemetryProfile& profile) : profile_(profile) {}

    // extraLog, when given, receives every frame log line as well (the command line's
    // --frame-log file).
    DecodedFile Decode(const std::string& path, const ReadOptions& options = {},
                       FrameLogSink* extraLog = nullptr);

    CaptureLogReader& Reader() { return reader_; }

    // Whether the newest frame log lines are kept for the window (the command line, which
    // shows no window, turns this off).
    bool KeepFrameLog = true;

  private:
    const TelemetryProfile& profile_;
    CaptureLogReader reader_;
};

}  // namespace orvanta
