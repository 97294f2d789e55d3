// --influx: every record with a receive time as a point of line protocol
// (outputs/record_exports.h), to a file or standard output; outputs/influx_server sends the
// same points to a server.
#include "outputs/line_protocol/line_protocol_output.h"

namespace orvanta {

// The export tables are worked out once from the profile here, so every Piece writes against the
// same tables and the same measurement and station.
LineProtocolSink::LineProtocolSink(const SinkContext& context, TextSink& out)
    : out_(out),
      tables_(ExportTablesOf(context.profile)),
      influx_(InfluxSettingsOf(context.settings)),
      say_(context.say) {}

bool LineProtocolSink::Piece(const TableSet& tables, std::string&) {
    // Each piece adds its own count of records that had no receive time, so End can say one total
    // for the whole run instead of one message per piece; a piece is never refused.
    withoutTime_ += WriteInfluxLines(out_, tables_, tables, influx_).withoutTime;
    return true;
}

bool LineProtocolSink::End(std::string&) {
    // Nothing is said when every record had a receive time.
    if (withoutTime_ > 0) {
        say_(std::to_string(withoutTime_) +
             " records without a receive time were left out of the points");
    }
    return true;
}

InfluxSettings InfluxSettingsOf(const Settings& settings) {
    InfluxSettings influx;
    // An empty INFLUX_MEASUREMENT keeps the measurement that InfluxSettings starts with.
    if (!settings.Station.InfluxMeasurement.empty()) {
        influx.measurement = settings.Station.InfluxMeasurement;
    }
    influx.station = settings.Station.Callsign;
    return influx;
}

// Selected only for the Influx mode without a server URL; with a URL the points go to a server
// rather than to `out`.
extern const OutputDescriptor kLineProtocolOutput{
    .key = "line_protocol",
    .options = {{.name = "--influx",
                 .helpOrder = 50,
                 .help = "write every record with a receive time as a point of InfluxDB\n"
                         "line protocol (extension .lp): measurement orvanta1 (setting\n"
                         "INFLUX_MEASUREMENT), tags kind and station (CALLSIGN), the\n"
                         "fields, the receive time in nanoseconds",
                 .mode = RunMode::Influx}},
    .extension = ".lp",
    .follows = true,
    .selected =
        [](const CommandLine& line) { return line.mode == RunMode::Influx && !line.influxUrl; },
    .makeSink = [](const SinkContext& context, TextSink& out) -> std::unique_ptr<RecordSink> {
        return std::make_unique<LineProtocolSink>(context, out);
    },
};

}  // namespace orvanta
