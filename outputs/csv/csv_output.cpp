// --csv: the CSV export of the profile's export table (outputs/csv_export.h).
#include "outputs/output_descriptor.h"

#include "outputs/csv_export.h"

namespace orvanta {

namespace {

class CsvSink final : public RecordSink {
  public:
    CsvSink(const SinkContext& context, TextSink& out)
        : out_(out), profile_(context.profile), fields_(context.fields) {}
    bool Start(std::string&) override {
        WriteCsvHeader(out_, profile_, fields_);
        return true;
    }
    bool Piece(const TableSet& tables, std::string&) override {
        // The rows are written from the piece's own records, which then go: a follow of days
        // keeps no more than one read's records in memory.
        const std::size_t table = profile_.ExportTable();
        if (table < tables.size()) {
            WriteCsvRows(out_, profile_, tables, fields_, 1, tables[table].Count());
        }
        return true;
    }
    bool End(std::string&) override { return true; }

  private:
    TextSink& out_;
    const TelemetryProfile& profile_;
    const FieldTexts& fields_;
};

}  // namespace

extern const OutputDescriptor kCsvOutput{
    .key = "csv",
    .options = {{.name = "--csv",
                 .helpOrder = 10,
                 .help = "write the CSV export of all records, named after the capture\n"
                         "log loaded last (extension .csv)",
                 .mode = RunMode::Csv}},
    .extension = kCsvExtension,
    .follows = true,
    .selected = [](const CommandLine& line) { return line.mode == RunMode::Csv; },
    .makeSink = [](const SinkContext& context, TextSink& out) -> std::unique_ptr<RecordSink> {
        return std::make_unique<CsvSink>(context, out);
    },
};

}  // namespace orvanta
