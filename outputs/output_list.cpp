// The registered outputs (outputs/output_list.inc) and what is looked up among them.
#include <algorithm>

#include "outputs/output_descriptor.h"
#include "outputs/tlm_report.h"

namespace orvanta {

// The list is included twice. Here each descriptor it names is declared extern; below, their
// addresses are collected in the list's order.
#define ORVANTA_OUTPUT(name) extern const OutputDescriptor name;
#include "outputs/output_list.inc"
#undef ORVANTA_OUTPUT

const std::vector<const OutputDescriptor*>& RegisteredOutputs() {
    // Built once, on the first call, and shared by all later calls.
    static const std::vector<const OutputDescriptor*> outputs = {
#define ORVANTA_OUTPUT(name) &name,
#include "outputs/output_list.inc"
#undef ORVANTA_OUTPUT
    };
    return outputs;
}

// The first registered output whose selected accepts the line wins; outputs without selected are
// passed over.
const OutputDescriptor* RecordsOutput(const CommandLine& line) {
    for (const OutputDescriptor* output : RegisteredOutputs()) {
        if (output->selected != nullptr && output->selected(line)) {
            return output;
        }
    }
    return nullptr;
}

const OutputDescriptor& OutputNamed(std::string_view key) {
    const auto& outputs = RegisteredOutputs();
    // The key must be registered, because the result of find_if is dereferenced without a check.
    return **std::find_if(outputs.begin(), outputs.end(),
                          [key](const OutputDescriptor* output) { return output->key == key; });
}

std::unique_ptr<RecordSink> MakeRecordSink(const OutputDescriptor* output,
                                           const SinkContext& context, TextSink& out) {
    if (output != nullptr && output->makeSink != nullptr) {
        return output->makeSink(context, out);
    }
    // Accepts every call and writes nothing, so callers never have to test for a null sink.
    class NoRecords final : public RecordSink {
      public:
        bool Start(std::string&) override { return true; }
        bool Piece(const TableSet&, std::string&) override { return true; }
        bool End(std::string&) override { return true; }
    };
    return std::make_unique<NoRecords>();
}

void WriteRecords(const OutputDescriptor& output, const SinkContext& context, TextSink& out,
                  const TableSet& tables) {
    const std::unique_ptr<RecordSink> sink = MakeRecordSink(&output, context, out);
    // A text output's failures are its target's, said when it is finished.
    std::string error;
    // End runs only when Start and Piece both succeeded.
    if (sink->Start(error) && sink->Piece(tables, error)) {
        sink->End(error);
    }
}

std::string_view ExtensionOf(const CommandLine& line) {
    for (const OutputDescriptor* output : RegisteredOutputs()) {
        for (const OptionDescriptor& option : output->options) {
            // An empty modeOption matches no option, so a line without a mode gets .tlm; outputs
            // without an extension are passed over.
            if (option.name == line.modeOption && !line.modeOption.empty() &&
                !output->extension.empty()) {
                return output->extension;
            }
        }
    }
    return kTlmExtension;
}

}  // namespace orvanta
