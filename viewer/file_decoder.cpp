/*
 * Decodes one file, or follows a growing one, through a registered frame source into record
 * tables, and gathers the result, counts, newest frame log lines and chart rows into a
 * DecodedFile. Decode picks the source from inputFormat or the path, attaches a
 * ProfileFrameHandler and a WindowLogSink to the tables, and reads once. Follow picks a source
 * that can follow and hands the follower to FollowWith. After each read that handed on frames,
 * FollowWith gives away its tables as a piece and starts fresh ones. ForwardHandler lets the
 * follower keep one handler reference while the real handler behind it is replaced.
 */
#include "viewer/file_decoder.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

#include "core/arrival_stamp.h"
#include "viewer/window_state.h"

namespace orvanta {

namespace {

// Keeps the newest lines for the window and passes every line on to another sink.
class WindowLogSink final : public FrameLogSink {
  public:
    // With keep false nothing is stored and lines are only forwarded; `next` may be null, and then
    // lines go nowhere else.
    WindowLogSink(bool keep, FrameLogSink* next) : keep_(keep), next_(next) {}
    void AppendLine(std::string_view line) override {
        if (keep_) {
            lines_.emplace_back(line);
            // Dropping from the front once the limit is passed keeps at most kFrameLogLimit lines,
            // the newest ones.
            if (lines_.size() > WindowState::kFrameLogLimit) {
                lines_.pop_front();
            }
        }
        if (next_ != nullptr) {
            next_->AppendLine(line);
        }
    }
    // The lines are moved out but the deque is not cleared, so callers take from a sink once and
    // then discard or replace it.
    std::vector<std::string> Take() {
        return {std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end())};
    }

  private:
    bool keep_;
    FrameLogSink* next_;
    std::deque<std::string> lines_;
};

// The chart rows of the field the refresh after loading selects, when it has a chart.
ChartRows DefaultChartRows(const TelemetryProfile& profile, const TableSet& tables) {
    ChartRows rows;
    const int slot = profile.DefaultSlot();
    const auto source = profile.ChartSource(slot);
    // Any failed check returns rows with slot still -1: no chart source, a slot outside
    // 0..LastSlot, a table index past the set, or a slot the table lacks.
    if (!source || slot < 0 || slot > profile.LastSlot() || source->table >= tables.size() ||
        slot >= tables[source->table].SlotCount()) {
        return rows;
    }
    const RecordTable& table = tables[source->table];
    rows.slot = slot;
    rows.table = source->table;
    // Records are numbered from 1, so this covers the whole table; an empty table gives from 1 >
    // to 0 and appends nothing.
    AppendChartRows(table, slot, source->labelFrom, 1, table.Count(), rows.values, rows.labels);
    return rows;
}

}  // namespace

// Grows both vectors by to - from + 1 and fills the new tail in place. For example, from 3 to 5 on
// 10 existing values resizes to 13 and writes indices 10 to 12.
void AppendChartRows(const RecordTable& table, int slot, LabelSource labelFrom, std::int32_t from,
                     std::int32_t to, std::vector<double>& values,
                     std::vector<ChartLabel>& labels) {
    // An empty or reversed range leaves both vectors untouched.
    if (from > to) {
        return;
    }
    const std::size_t start = values.size();
    const auto added = static_cast<std::size_t>(to - from + 1);
    values.resize(start + added);
    labels.resize(start + added);
    double* value = values.data() + start;
    ChartLabel* label = labels.data() + start;
    for (std::int32_t n = from; n <= to; ++n, ++value, ++label) {
        *value = table.Value(n, slot);
        const std::string_view text =
            labelFrom == LabelSource::RxTimeLine ? table.RxTimeLine(n) : table.SatTime(n);
        // The time of day: characters 12 to 19 of "YYYY-MM-DD hh:mm:ss ...".
        const std::string_view time = text.size() > 11 ? text.substr(11, 8) : std::string_view{};
        // A text of 11 characters or fewer yields an empty label; a short one yields fewer than 8
        // characters, and length records how many were copied.
        std::copy(time.begin(), time.end(), label->text);
        label->length = static_cast<std::uint8_t>(time.size());
    }
}

DecodedFile FileDecoder::Decode(const std::string& path, const ReadOptions& options,
                                FrameLogSink* extraLog, TableSet* into) {
    DecodedFile file;
    file.path = path;
    // Without `into` the file gets its own fresh tables; with it, file.tables stays default and
    // the records land in the caller's set.
    if (into == nullptr) {
        file.tables = profile_.MakeTables();
    }
    TableSet& tables = into != nullptr ? *into : file.tables;
    // The count before reading lets `appended` be computed as the difference afterwards.
    const std::int64_t before = RecordCount(tables);
    WindowLogSink sink(keepFrameLog, extraLog);
    // When no line is kept or forwarded, the handler gets no sink at all.
    const bool anyLog = keepFrameLog || extraLog != nullptr;
    ProfileFrameHandler handler(profile_, tables, anyLog ? &sink : nullptr, &siblings);
    handler.TellDecodedFrames(decodedFrames);
    // A file is known by its content: an archive's frames come back as a log's would.
    FrameSource* const forced = inputFormat.empty() ? nullptr : SourceNamed(sources_, inputFormat);
    FrameSource& source = forced != nullptr ? *forced : SourceFor(sources_, path);
    file.origin = source.Origin();
    file.noun = source.FileNoun();
    // Frames read back from an archive or from other stations skip decodedFrames when
    // tellArchiveFrames is off.
    if ((file.origin == FrameOrigin::StationArchive || file.origin == FrameOrigin::OtherStation) &&
        !tellArchiveFrames) {
        handler.TellDecodedFrames(nullptr);
    }
    file.result =
        source.Read(path, handler, SourceRead{profile_, {ArchiveSince, ArchiveUntil}, options});
    file.counts = handler.Counts();
    file.frameLogLines = sink.Take();
    // Chart rows are made only for a file's own tables after a successful read, never when
    // decoding into the caller's tables.
    if (into != nullptr) {
        file.appended = RecordCount(tables) - before;
    } else if (file.result.ok && makeChartRows) {
        file.chart = DefaultChartRows(profile_, file.tables);
    }
    return file;
}

namespace {

// Passes the reader's frames to a handler that is made anew for every piece of a follow.
class ForwardHandler final : public FrameHandler {
  public:
    // Must point at a live handler before the follower delivers any frame.
    FrameHandler* next = nullptr;
    void OnFrame(const FrameContext& context) override { next->OnFrame(context); }
};

}  // namespace

ReadResult FileDecoder::Follow(const std::string& path, const FollowSettings& settings,
                               const std::function<void(DecodedFile&&)>& piece,
                               FrameLogSink* extraLog) {
    ReadResult refused;
    FrameSource* source = inputFormat.empty() ? nullptr : SourceNamed(sources_, inputFormat);
    // Standard input with no forced format skips the content check and goes straight to the
    // following source.
    if (source == nullptr && path != kStandardInputName) {
        // A file of this station's frames that only a source without a follower reads (a KISS
        // file) is refused, not read as a capture log; an archive is read as one, as it always
        // was. Standard input, which may stay silent for long, is followed as a capture log.
        FrameSource& reader = SourceFor(sources_, path);
        source = !reader.CanFollow() && reader.Origin() == FrameOrigin::ThisStation
                     ? &reader
                     : &FollowSourceFor(sources_, path);
    } else if (source == nullptr) {
        source = &FollowSourceFor(sources_, path);
    }
    // On failure the follower is null and the source puts its message in refused.error, which is
    // returned as is.
    const std::unique_ptr<FrameFollower> follower = source->MakeFollower(path, refused.error);
    if (follower == nullptr) {
        return refused;
    }
    return FollowWith(*follower, path, settings, piece, extraLog);
}

ReadResult FileDecoder::FollowWith(FrameFollower& follower, const std::string& path,
                                   const FollowSettings& settings,
                                   const std::function<void(DecodedFile&&)>& piece,
                                   FrameLogSink* extraLog) {
    const bool anyLog = keepFrameLog || extraLog != nullptr;
    // The handler holds a reference to this local `tables`, so the exchange below hands off the
    // filled tables while the variable itself stays the one bound to the handler.
    TableSet tables = profile_.MakeTables();
    auto sink = std::make_unique<WindowLogSink>(keepFrameLog, extraLog);
    auto handler = std::make_unique<ProfileFrameHandler>(profile_, tables,
                                                         anyLog ? sink.get() : nullptr, &siblings);
    handler->TellDecodedFrames(decodedFrames);
    ForwardHandler forward;
    forward.next = handler.get();
    // Wraps `forward`, so stamping sits in front of whichever handler is current.
    ArrivalStampHandler stamp(follower, forward);

    FollowOptions options;
    options.stop = settings.stop;
    options.message = settings.message;
    options.pollInterval = settings.pollInterval;
    // The follower calls this after each read. A read that handed on no frames produces no piece,
    // and the current tables, counts and log lines carry over to the next read.
    options.afterRead = [&] {
        if (handler->Counts().handedOn == 0) {
            return;
        }
        DecodedFile file;
        file.path = path;
        file.result.ok = true;
        file.arrived = follower.Live();
        file.counts = handler->Counts();
        file.frameLogLines = sink->Take();
        // The filled tables go into the piece and empty ones take their place before the new
        // handler is built on them.
        file.tables = std::exchange(tables, profile_.MakeTables());
        if (makeChartRows) {
            file.chart = DefaultChartRows(profile_, file.tables);
        }
        // Fresh sink and handler restart counts and log lines, so each piece reports only its own
        // read.
        sink = std::make_unique<WindowLogSink>(keepFrameLog, extraLog);
        handler = std::make_unique<ProfileFrameHandler>(profile_, tables,
                                                        anyLog ? sink.get() : nullptr, &siblings);
        handler->TellDecodedFrames(decodedFrames);
        // The old handler is already destroyed by the reassignment above, so `forward` must be
        // repointed before the follower delivers another frame.
        forward.next = handler.get();
        // The piece is handed on only after all state is reset, so the callback sees a complete
        // file that is independent of the next read.
        piece(std::move(file));
    };
    // With stampArrival off, frames reach `forward` directly and the stamp wrapper goes unused.
    FrameHandler& first = settings.stampArrival ? static_cast<FrameHandler&>(stamp) : forward;
    return follower.Run(first, options);
}

}  // namespace orvanta
