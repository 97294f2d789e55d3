// --influx --influx-url: the points of line protocol sent to a server's write endpoint
// (outputs/net/influx_writer.h) instead of a file.
#include "outputs/influx_server/influx_server_output.h"

#include <cstdlib>
#include <utility>

#include "outputs/line_protocol/line_protocol_output.h"
#ifdef ORVANTA_HAVE_NETWORK
#include "outputs/net/influx_writer.h"
#endif

namespace orvanta {

namespace {

#ifdef ORVANTA_HAVE_NETWORK
// The parse result is not checked here because InfluxUrlProblem refuses an unusable URL before a
// writer is made. An unset ORVANTA_INFLUX_TOKEN gives an empty token. `stopping` goes into the
// writer's options unchanged.
InfluxWriter MakeWriter(const CommandLine& line, const SayFunction& say,
                        std::function<bool()> stopping = {}) {
    InfluxEndpoint endpoint;
    std::string error;
    ParseInfluxUrl(*line.influxUrl, endpoint, error);  // checked by InfluxUrlProblem
    const char* token = std::getenv("ORVANTA_INFLUX_TOKEN");
    InfluxWriter::Options options;
    options.message = say;
    options.stopping = std::move(stopping);
    return InfluxWriter(std::move(endpoint), token != nullptr ? token : "", std::move(options));
}

// Gives, for example, "1 point written to X" or "3 points written to X", where X is the endpoint's
// shown text.
std::string WrittenText(std::int64_t points, const InfluxEndpoint& endpoint) {
    return std::to_string(points) + (points == 1 ? " point" : " points") + " written to " +
           endpoint.shown;
}

// The points of every piece go to the server at once, in one request or more. Once the run
// is stopping, what is still being sent gets a last delivery of a few seconds.
class ServerSink final : public RecordSink {
  public:
    // writer_ is declared before points_, so it is built first and points_ receives a reference to
    // a finished writer. Reordering the members would break this.
    explicit ServerSink(const SinkContext& context)
        : writer_(MakeWriter(context.line, context.say, context.stopping)),
          points_(context, writer_),
          say_(context.say) {}
    bool Start(std::string&) override { return true; }
    // Each piece's points are handed to the writer and then sent at once. A failed send ends the
    // run with the writer's error text.
    bool Piece(const TableSet& tables, std::string& error) override {
        points_.Piece(tables, error);
        if (!writer_.Send()) {
            error = writer_.Error();
            return false;
        }
        return true;
    }
    // The remaining points are sent. The count of points written is told only when that send
    // succeeds.
    bool End(std::string& error) override {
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
    LineProtocolSink points_;
    SayFunction say_;
};
#endif

// Only an empty value is refused here. The URL itself is checked by InfluxUrlProblem.
std::string ApplyUrl(CommandLine& line, std::string_view, std::string_view value) {
    if (value.empty()) {
        return "option '--influx-url' needs a URL";
    }
    line.influxUrl = std::string(value);
    return {};
}

}  // namespace

// Without --influx-url there is no problem. With network support, the URL must parse and the HTTP
// library must be usable; a build without network support always refuses the option.
std::optional<std::string> InfluxUrlProblem(const CommandLine& line) {
    if (!line.influxUrl) {
        return std::nullopt;
    }
#ifdef ORVANTA_HAVE_NETWORK
    InfluxEndpoint endpoint;
    std::string error;
    if (!ParseInfluxUrl(*line.influxUrl, endpoint, error)) {
        return error;
    }
    if (std::string missing = HttpLibraryProblem(); !missing.empty()) {
        return "--influx-url: " + missing;
    }
    return std::nullopt;
#else
    return std::string("--influx-url is not available: this build has no exports to servers");
#endif
}

#ifdef ORVANTA_HAVE_NETWORK
// All tables are written into one writer and sent with a single Send. Records without a receive
// time are counted and reported. On failure, the error and the count already written are told, and
// the exit status is 1.
int SendInfluxPoints(const CommandLine& line, const TelemetryProfile& profile,
                     const TableSet& tables, const Settings& settings, const SayFunction& say) {
    InfluxWriter writer = MakeWriter(line, say);
    const InfluxCounts counts =
        WriteInfluxLines(writer, ExportTablesOf(profile), tables, InfluxSettingsOf(settings));
    const bool sent = writer.Send();
    if (counts.withoutTime > 0) {
        say(std::to_string(counts.withoutTime) +
            " records without a receive time were left out of the points");
    }
    if (!sent) {
        say(writer.Error() + "; " + WrittenText(writer.Written(), writer.Endpoint()));
        return 1;
    }
    say(WrittenText(writer.Written(), writer.Endpoint()));
    return 0;
}
#endif

extern const OutputDescriptor kInfluxServerOutput{
    .key = "influx_server",
    .options = {{.name = "--influx-url",
                 .argument = "URL",
                 .helpOrder = 60,
                 .help = "with --influx: send the points to a server's write endpoint\n"
                         "instead of a file: http://HOST:8086/write?db=DATABASE\n"
                         "(InfluxDB 1.x) or http://HOST:8086/api/v2/write?org=ORG&\n"
                         "bucket=BUCKET (2.x); precision=ns is added. A token is\n"
                         "taken from the environment variable ORVANTA_INFLUX_TOKEN\n"
                         "only. Batches of 5000 points, gzip-compressed; a server\n"
                         "that cannot be reached or answers with a server error is\n"
                         "tried 5 times more, 0.25 to 4 s apart",
                 .apply = ApplyUrl}},
    .follows = true,
    .buildSwitch = "ORVANTA_NETWORK",
#ifdef ORVANTA_HAVE_NETWORK
    .built = true,
#else
    .built = false,
#endif
    .selected =
        [](const CommandLine& line) {
            // This output is chosen only when both --influx mode and --influx-url are given.
            return line.mode == RunMode::Influx && line.influxUrl.has_value();
        },
#ifdef ORVANTA_HAVE_NETWORK
    .makeSink = [](const SinkContext& context, TextSink&) -> std::unique_ptr<RecordSink> {
        return std::make_unique<ServerSink>(context);
    },
#endif
};

}  // namespace orvanta
