// --json: every record of every table as JSON Lines (outputs/record_exports.h).
#include "outputs/output_descriptor.h"

#include <optional>

#include "outputs/record_exports.h"

namespace orvanta {

namespace {

// The records of a table are numbered on over the pieces.
class JsonLinesSink final : public RecordSink {
  public:
    // The profile's export tables are looked up once, when the sink is built.
    JsonLinesSink(const SinkContext& context, TextSink& out)
        : out_(out), tables_(ExportTablesOf(context.profile)) {
        // Limits are followed only when the settings define some; otherwise WriteJsonLines
        // receives a null tracker.
        if (!context.settings.limits.Empty()) {
            limits_.emplace(context.settings.limits);
        }
    }
    bool Start(std::string&) override { return true; }
    bool Piece(const TableSet& tables, std::string&) override {
        // Before() gives each table's count of records from earlier pieces, so numbering continues
        // across pieces.
        WriteJsonLines(out_, tables_, tables, numbers_.Before(), limits_ ? &*limits_ : nullptr);
        // Advance must come after the write: calling it first would skip this piece's numbers.
        numbers_.Advance(tables);
        return true;
    }
    bool End(std::string&) override { return true; }

  private:
    TextSink& out_;
    std::vector<ExportTable> tables_;
    RecordNumbering numbers_;
    // The fields' limits, followed over the pieces.
    std::optional<LimitTracker> limits_;
};

}  // namespace

extern const OutputDescriptor kJsonLinesOutput{
    .key = "json_lines",
    .options = {{.name = "--json",
                 .helpOrder = 40,
                 .help = "write every record of every table as JSON Lines (extension\n"
                         ".jsonl): table, record, rx_time (ISO 8601 UTC or null),\n"
                         "rx_line, sat_time, every field under its key (see\n"
                         "--list-fields) with full precision, and the frame bytes",
                 .mode = RunMode::Json}},
    .extension = ".jsonl",
    .follows = true,
    .selected = [](const CommandLine& line) { return line.mode == RunMode::Json; },
    .makeSink = [](const SinkContext& context, TextSink& out) -> std::unique_ptr<RecordSink> {
        return std::make_unique<JsonLinesSink>(context, out);
    },
};

}  // namespace orvanta
