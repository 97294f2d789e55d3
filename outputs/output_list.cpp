// The registered outputs (outputs/output_list.inc) and what is looked up among them.
#include "outputs/output_descriptor.h"
#include "outputs/tlm_report.h"

namespace orvanta {

#define ORVANTA_OUTPUT(name) extern const OutputDescriptor name;
#include "outputs/output_list.inc"
#undef ORVANTA_OUTPUT

const std::vector<const OutputDescriptor*>& RegisteredOutputs() {
    static const std::vector<const OutputDescriptor*> outputs = {
#define ORVANTA_OUTPUT(name) &name,
#include "outputs/output_list.inc"
#undef ORVANTA_OUTPUT
    };
    return outputs;
}

const OutputDescriptor* RecordsOutput(const CommandLine& line) {
    for (const OutputDescriptor* output : RegisteredOutputs()) {
        if (output->selected != nullptr && output->selected(line)) {
            return output;
        }
    }
    return nullptr;
}

std::unique_ptr<RecordSink> MakeRecordSink(const OutputDescriptor* output,
                                           const SinkContext& context) {
    if (output != nullptr && output->makeSink != nullptr) {
        return output->makeSink(context);
    }
    class NoRecords final : public RecordSink {
      public:
        bool Start(std::string&) override { return true; }
        bool Piece(const TableSet&, std::string&) override { return true; }
        bool End(std::string&) override { return true; }
    };
    return std::make_unique<NoRecords>();
}

std::string_view ExtensionOf(RunMode mode) {
    for (const OutputDescriptor* output : RegisteredOutputs()) {
        for (const OptionDescriptor& option : output->options) {
            if (option.mode == mode && mode != RunMode::Window && !output->extension.empty()) {
                return output->extension;
            }
        }
    }
    return kTlmExtension;
}

}  // namespace orvanta
