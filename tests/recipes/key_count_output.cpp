// A made-up output, registered the way CONTRIBUTING.md says an output is: --key-count writes
// one line per record, "<table> <record>: <n> keys", the keys being the fields the exports
// carry for its kind. The recipe test builds a program with it.
#include <string>
#include <vector>

#include "outputs/output_descriptor.h"
#include "outputs/record_exports.h"

namespace orvanta {

namespace {

class KeyCountSink final : public RecordSink {
  public:
    KeyCountSink(const SinkContext& context, TextSink& out)
        : out_(out), tables_(ExportTablesOf(context.profile)) {}
    bool Start(std::string&) override { return true; }
    bool Piece(const TableSet& tables, std::string&) override {
        for (const ExportTable& table : tables_) {
            const RecordTable& records = tables[table.table];
            for (std::int32_t r = 1; r <= records.Count(); ++r) {
                out_.Write(records.Name() + " " + std::to_string(numbers_.Number(table.table, r)) +
                           ": " + std::to_string(table.fields.size()) + " keys\n");
            }
        }
        numbers_.Advance(tables);
        return true;
    }
    bool End(std::string&) override { return true; }

  private:
    TextSink& out_;
    std::vector<ExportTable> tables_;
    RecordNumbering numbers_;
};

}  // namespace

extern const OutputDescriptor kKeyCountOutput{
    .key = "key_count",
    .options = {{.name = "--key-count",
                 .helpOrder = 45,
                 .help = "write one line per record with the number of its keys\n"
                         "(extension .keys)",
                 .mode = RunMode::Output}},
    .extension = ".keys",
    .follows = true,
    .selected = [](const CommandLine& line) { return line.modeOption == "--key-count"; },
    .makeSink = [](const SinkContext& context, TextSink& out) -> std::unique_ptr<RecordSink> {
        return std::make_unique<KeyCountSink>(context, out);
    },
};

}  // namespace orvanta
