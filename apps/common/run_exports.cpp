/*
 * Builds the follow exports behind FollowExport and the one-shot batch send of points to a server.
 * The caller drives a follow export as Start, then Piece once per read, then End. CsvFollow writes
 * the header at Start and rows per piece, while RecordFollow writes JSON Lines or line protocol
 * and carries record numbers and a count of left-out records across pieces. ServerFollow feeds a
 * RecordFollow into an InfluxWriter and sends after each piece and once more at End. The server
 * parts exist only with ORVANTA_HAVE_NETWORK; without it InfluxUrlProblem turns --influx-url into
 * a usage error.
 */
#include "apps/common/run_exports.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "outputs/csv_export.h"
#ifdef ORVANTA_HAVE_NETWORK
#include "outputs/net/influx_writer.h"
#endif

namespace orvanta {

namespace {

class CsvFollow final : public FollowExport {
  public:
    CsvFollow(TextSink& out, const TelemetryProfile& profile, const WindowState& state)
        : out_(out), profile_(profile), state_(state) {}
    bool Start(std::string&) override {
        // The header goes out at Start, so it precedes the rows of every piece, even a first piece
        // that has no rows.
        WriteCsvHeader(out_, profile_, state_);
        return true;
    }
    bool Piece(const TableSet& tables, std::string&) override {
        // The rows are written from the piece's own records, which then go: a follow of days
        // keeps no more than one read's records in memory.
        const std::size_t table = profile_.ExportTable();
        // An export table index past the piece's tables writes no rows for that piece and is not
        // an error.
        if (table < tables.size()) {
            WriteCsvRows(out_, profile_, tables, state_, 1, tables[table].Count());
        }
        return true;
    }
    bool End(std::string&) override { return true; }

  private:
    TextSink& out_;
    const TelemetryProfile& profile_;
    const WindowState& state_;
};

// JSON Lines or line protocol of every piece; the records of a table are numbered on over the
// pieces, and the records left out of the points are counted over the whole follow.
class RecordFollow : public FollowExport {
  public:
    RecordFollow(RunMode mode, TextSink& out, const TelemetryProfile& profile,
                 const Settings& settings, SayFunction say)
        : mode_(mode),
          out_(out),
          tables_(ExportTablesOf(profile)),
          influx_(InfluxSettingsOf(settings)),
          say_(std::move(say)) {}
    bool Start(std::string&) override { return true; }
    bool Piece(const TableSet& tables, std::string&) override {
        if (mode_ == RunMode::Json) {
            // The running totals are passed before they are updated, so this piece's records are
            // numbered on from the earlier pieces: after a first piece of 3 records in table 0,
            // numbers_ is {3} and the second piece continues from there.
            WriteJsonLines(out_, tables_, tables, numbers_);
            // A piece with more tables than any before grows the totals, and the new tables start
            // from 0; the vector never shrinks.
            numbers_.resize(std::max(numbers_.size(), tables.size()), 0);
            for (std::size_t i = 0; i < tables.size(); ++i) {
                numbers_[i] += tables[i].Count();
            }
        } else {
            // Only the left-out count is kept from each line-protocol piece, summed for the
            // message at End.
            withoutTime_ += WriteInfluxLines(out_, tables_, tables, influx_).withoutTime;
        }
        return true;
    }
    bool End(std::string&) override {
        // Nothing is said when no record was left out; End succeeds either way.
        if (withoutTime_ > 0) {
            say_(std::to_string(withoutTime_) +
                 " records without a receive time were left out of the points");
        }
        return true;
    }

  private:
    RunMode mode_;
    TextSink& out_;
    std::vector<ExportTable> tables_;
    InfluxSettings influx_;
    SayFunction say_;
    std::vector<std::int32_t> numbers_;
    std::int64_t withoutTime_ = 0;
};

#ifdef ORVANTA_HAVE_NETWORK
InfluxWriter MakeWriter(const CommandLine& line, const SayFunction& say,
                        std::function<bool()> stopping = {}) {
    InfluxEndpoint endpoint;
    std::string error;
    ParseInfluxUrl(*line.influxUrl, endpoint, error);  // checked by InfluxUrlProblem
    // An unset variable gives an empty token rather than a failure.
    const char* token = std::getenv("ORVANTA_INFLUX_TOKEN");
    InfluxWriter::Options options;
    options.message = say;
    // The batch send passes no stopping function, so it gets the default empty one.
    options.stopping = std::move(stopping);
    return InfluxWriter(std::move(endpoint), token != nullptr ? token : "", std::move(options));
}

// A count of 1 gives "1 point written to …"; 0 or any other count gives "points".
std::string WrittenText(std::int64_t points, const InfluxEndpoint& endpoint) {
    return std::to_string(points) + (points == 1 ? " point" : " points") + " written to " +
           endpoint.shown;
}

// The points of every piece go to the server at once, in one request or more.
class ServerFollow final : public FollowExport {
  public:
    // writer_ is declared before points_, so it is built first and points_ can take it as its text
    // sink; reordering the members would hand points_ an unbuilt writer.
    ServerFollow(const CommandLine& line, const TelemetryProfile& profile, const Settings& settings,
                 const SayFunction& say, std::function<bool()> stopping)
        : writer_(MakeWriter(line, say, std::move(stopping))),
          points_(RunMode::Influx, writer_, profile, settings, say),
          say_(say) {}
    bool Start(std::string&) override { return true; }
    bool Piece(const TableSet& tables, std::string& error) override {
        // The result is not looked at: RecordFollow::Piece always returns true, so only the send
        // can fail a piece.
        points_.Piece(tables, error);
        if (!writer_.Send()) {
            error = writer_.Error();
            return false;
        }
        return true;
    }
    bool End(std::string& error) override {
        // The left-out count is said before the last send, which delivers whatever the writer
        // still holds; the written total is said only when that send succeeds.
        points_.End(error);
        if (!writer_.Send()) {
            error = writer_.Error();
            return false;
        }
        say_(WrittenText(writer_.Written(), writer_.Endpoint()));
        return true;
    }

  private:
    InfluxWriter writer_;
    RecordFollow points_;
    SayFunction say_;
};
#endif

}  // namespace

// Every stage succeeds and writes nothing.
std::unique_ptr<FollowExport> MakeNoFollow() {
    class NoFollow final : public FollowExport {
      public:
        bool Start(std::string&) override { return true; }
        bool Piece(const TableSet&, std::string&) override { return true; }
        bool End(std::string&) override { return true; }
    };
    return std::make_unique<NoFollow>();
}

std::unique_ptr<FollowExport> MakeCsvFollow(TextSink& out, const TelemetryProfile& profile,
                                            const WindowState& state) {
    return std::make_unique<CsvFollow>(out, profile, state);
}

std::unique_ptr<FollowExport> MakeRecordFollow(RunMode mode, TextSink& out,
                                               const TelemetryProfile& profile,
                                               const Settings& settings, const SayFunction& say) {
    return std::make_unique<RecordFollow>(mode, out, profile, settings, say);
}

InfluxSettings InfluxSettingsOf(const Settings& settings) {
    InfluxSettings influx;
    // An empty measurement setting keeps the InfluxSettings default; the station is always taken
    // from the callsign.
    if (!settings.Station.InfluxMeasurement.empty()) {
        influx.measurement = settings.Station.InfluxMeasurement;
    }
    influx.station = settings.Station.Callsign;
    return influx;
}

std::optional<std::string> InfluxUrlProblem(const CommandLine& line) {
    // No --influx-url is no problem, whatever the build.
    if (!line.influxUrl) {
        return std::nullopt;
    }
#ifdef ORVANTA_HAVE_NETWORK
    InfluxEndpoint endpoint;
    std::string error;
    if (!ParseInfluxUrl(*line.influxUrl, endpoint, error)) {
        // The parser's own message is the usage error, with no prefix added.
        return error;
    }
    if (std::string missing = HttpLibraryProblem(); !missing.empty()) {
        return "--influx-url: " + missing;
    }
    return std::nullopt;
#else
    // Without network support any --influx-url is refused before anything is read.
    return std::string("--influx-url is not available: this build has no exports to servers");
#endif
}

#ifdef ORVANTA_HAVE_NETWORK
int SendInfluxPoints(const CommandLine& line, const TelemetryProfile& profile,
                     const TableSet& tables, const Settings& settings, const SayFunction& say) {
    InfluxWriter writer = MakeWriter(line, say);
    const InfluxCounts counts =
        WriteInfluxLines(writer, ExportTablesOf(profile), tables, InfluxSettingsOf(settings));
    // The send happens before the left-out count is said, so that count comes first and the send's
    // outcome last.
    const bool sent = writer.Send();
    if (counts.withoutTime > 0) {
        say(std::to_string(counts.withoutTime) +
            " records without a receive time were left out of the points");
    }
    if (!sent) {
        // On failure the error is followed by how many points still reached the server, and the
        // exit status is 1.
        say(writer.Error() + "; " + WrittenText(writer.Written(), writer.Endpoint()));
        return 1;
    }
    say(WrittenText(writer.Written(), writer.Endpoint()));
    return 0;
}

std::unique_ptr<FollowExport> MakeServerFollow(const CommandLine& line,
                                               const TelemetryProfile& profile,
                                               const Settings& settings, const SayFunction& say,
                                               std::function<bool()> stopping) {
    return std::make_unique<ServerFollow>(line, profile, settings, say, std::move(stopping));
}
#endif

}  // namespace orvanta
