// Decodes one file into fresh tables with the registered source that recognises it (a capture
// log, whatever is not another source's). A source's reader state carries over from file to
// file. Runs on any one thread at a time (the window's loader thread or the command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/follow_stop.h"
#include "core/frame_source.h"
#include "core/telemetry_profile.h"
#include "sources/frame_sources.h"
#include "viewer/window_state.h"

namespace orvanta {

// Chart rows of records: each record's value of one slot and the time of day of its label.
struct ChartRows {
    int slot = -1;  // -1: no rows were made
    std::size_t table = 0;
    std::vector<double> values;
    std::vector<ChartLabel> labels;
};

// Appends the chart rows of records from..to (inclusive) of `table` for `slot`.
void AppendChartRows(const RecordTable& table, int slot, LabelSource labelFrom, std::int32_t from,
                     std::int32_t to, std::vector<double>& values, std::vector<ChartLabel>& labels);

struct DecodedFile {
    std::string path;
    ReadResult result;
    TableSet tables;  // records of this file only
    // Records decoded straight into the caller's tables (Decode's `into`) instead of `tables`.
    std::int64_t appended = 0;
    std::vector<std::string> frameLogLines;  // newest lines only (WindowState::kFrameLogLimit)
    FrameCounts counts;
    // The rows of this file's records for the field the refresh after loading selects, made
    // where the file was decoded (the window's loader thread), so that the refresh only
    // joins them to the chart.
    ChartRows chart;
    // A piece of a followed log whose bytes arrived while it was followed (not part of what
    // stood in the log when the follow began).
    bool arrived = false;
    // Where the file's frames were received (the station archive's are read back).
    FrameOrigin origin = FrameOrigin::ThisStation;
    // What messages call the file: "capture log", "KISS file".
    std::string_view noun = "capture log";

    // The records the file gave, wherever they went.
    std::int64_t Records() const { return appended + RecordCount(tables); }
};

class FileDecoder {
  public:
    explicit FileDecoder(const TelemetryProfile& profile)
        : profile_(profile), sources_(MakeFrameSources()) {}

    // extraLog, when given, receives every frame log line as well (the command line's
    // --frame-log file). With `into`, the records are appended to those tables (a batch's,
    // which then need not take them over record by record) and the file's own stay empty.
    DecodedFile Decode(const std::string& path, const ReadOptions& options = {},
                       FrameLogSink* extraLog = nullptr, TableSet* into = nullptr);

    // Follows one capture log (or standard input) through the source that follows it: what
    // stands in it, then what is appended, until settings.stop is requested or standard input
    // ends. After every read that decoded
    // frames, `piece` receives them as a file of their own (tables holding only the new
    // records, their counts, frame log lines and chart rows; an empty debug text). Returns
    // the whole follow's result.
    struct FollowSettings {
        const FollowStop* stop = nullptr;
        bool stampArrival = false;  // see ArrivalStampHandler
        std::function<void(const std::string&)> message;
        std::chrono::milliseconds pollInterval{1000};
    };
    ReadResult Follow(const std::string& path, const FollowSettings& settings,
                      const std::function<void(DecodedFile&&)>& piece,
                      FrameLogSink* extraLog = nullptr);
    // The same with a follower made by the caller (a live KISS connection); `path` names what
    // it follows in the pieces.
    ReadResult FollowWith(FrameFollower& follower, const std::string& path,
                          const FollowSettings& settings,
                          const std::function<void(DecodedFile&&)>& piece,
                          FrameLogSink* extraLog = nullptr);

    // Whether the newest frame log lines are kept for the window (the command line, which
    // shows no window, turns this off).
    bool keepFrameLog = true;
    // Whether each file's DecodedFile::chart is made.
    bool makeChartRows = true;
    // The family's other programs, named when a log holds their frames.
    SiblingProfiles siblings;
    // Told of every decoded frame with its whole bytes (the archive, sharing), on the
    // decoding thread; none when null.
    DecodedFrameSink* decodedFrames = nullptr;
    // Whether decodedFrames is told of the frames of a station archive and of other stations
    // too (the window's sharing is not: they were shared, or not, when they were received, and
    // other stations' are theirs to share).
    bool tellArchiveFrames = true;
    // A source that keeps its frames by receive time (a station archive given as a capture
    // log) gives its frames of these receive times: [since, until) in nanoseconds since 1970,
    // an unset end open.
    std::optional<std::int64_t> ArchiveSince, ArchiveUntil;

    // The key of the source that reads every file (--input-format); empty: each file's by its
    // content.
    std::string inputFormat;
    // The registered sources.
    const FrameSources& Sources() const { return sources_; }

  private:
    const TelemetryProfile& profile_;
    FrameSources sources_;
};

}  // namespace orvanta
