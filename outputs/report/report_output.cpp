// --tlm: the report of one record (outputs/tlm_report.h), the one --record names.
#include "outputs/output_descriptor.h"

#include <charconv>

#include "outputs/tlm_report.h"

namespace orvanta {

namespace {

// The record the run has shown in the fields is the one the report is made from.
class ReportSink final : public RecordSink {
  public:
    // Holds references only, so the context's profile and field texts must outlive the sink; the
    // report is written from them each time a piece arrives, not when the sink is made.
    ReportSink(const SinkContext& context, TextSink& out)
        : out_(out), profile_(context.profile), fields_(context.fields) {}
    bool Start(std::string&) override { return true; }
    // Ignores the piece's tables: every call writes the whole report anew from the field texts, so
    // a run that delivers several pieces writes it once per piece.
    bool Piece(const TableSet&, std::string&) override {
        WriteReport(out_, profile_, fields_);
        return true;
    }
    bool End(std::string&) override { return true; }

  private:
    TextSink& out_;
    const TelemetryProfile& profile_;
    const FieldTexts& fields_;
};

// The value must be a whole int32 made of digits with an optional leading minus and nothing else:
// "12x", an empty value or an overflow gives the message, while zero or a negative number is
// stored as it stands.
std::string ApplyRecord(CommandLine& line, std::string_view, std::string_view value) {
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) {
        return "invalid record number '" + std::string(value) + "'";
    }
    line.record = number;
    return {};
}

}  // namespace

// Selected only in the Tlm mode; --record sets line.record through ApplyRecord.
extern const OutputDescriptor kReportOutput{
    .key = "report",
    .options = {{.name = "--tlm",
                 .helpOrder = 20,
                 .help = "write the report of one record (extension .tlm)",
                 .mode = RunMode::Tlm},
                {.name = "--record",
                 .argument = "N",
                 .helpOrder = 70,
                 .help = "the record the report shows (default 1)",
                 .apply = ApplyRecord}},
    .extension = kTlmExtension,
    .selected = [](const CommandLine& line) { return line.mode == RunMode::Tlm; },
    .makeSink = [](const SinkContext& context, TextSink& out) -> std::unique_ptr<RecordSink> {
        return std::make_unique<ReportSink>(context, out);
    },
};

}  // namespace orvanta
