// What makes an output, or any option, known to the programs: its descriptor. The command
// line, --help and the checks of the man page, the completion and the user guide are all made
// from the registered descriptors (outputs/output_list.cpp, apps/common/general_options.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_profile.h"
#include "outputs/run_options.h"
#include "outputs/settings/settings_file.h"
#include "outputs/text_sink.h"

namespace orvanta {

using SayFunction = std::function<void(const std::string&)>;

// What the shell completes after an option that takes a value.
enum class ValueCompletion { None, Files, Words };

struct OptionDescriptor {
    std::string_view name{};       // "--csv", or a toolkit option such as "-style"
    std::string_view shortName{};  // "-h", or empty
    std::string_view argument{};   // the value's name in --help ("PATH"); empty for a flag
    // The place in --help among all options (ascending), and the text beside the name: its
    // lines after the first are indented to the text column. Without help the option is
    // not listed on its own (the toolkit's options share one entry).
    int helpOrder = 0;
    std::string_view help{};
    // The name column when it is not "  NAME ARGUMENT" padded to the text column, with
    // what separates it from the text.
    std::string_view helpHead{};
    ValueCompletion completion = ValueCompletion::None;
    std::string_view words{};  // ValueCompletion::Words: the words, separated by spaces
    // The run mode the option selects (Window: none). Two options of different modes exclude
    // each other.
    RunMode mode = RunMode::Window;
    // The mode of a run that gives this option without one: the option is then its only
    // output.
    RunMode aloneMode = RunMode::Window;
    bool windowOption = false;  // the toolkit's own option, handed to the window
    // The options it needs one of, and those it excludes (beside the table of
    // apps/common/option_rules.cpp).
    std::vector<std::string_view> needs{};
    std::vector<std::string_view> excludes{};
    // Takes the option and its value (empty for a flag) into the line; the usage error when
    // the value cannot be taken, else empty. Without it the value goes to the line's values.
    std::string (*apply)(CommandLine& line, std::string_view name,
                         std::string_view value) = nullptr;
};

// What an output makes of the records: the same calls in a batch (one piece holding every
// record), a follow (one piece per read) and the window.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    // Before the first records (the CSV header row). False with `error` on failure.
    virtual bool Start(std::string& error) = 0;
    // The records of one piece.
    virtual bool Piece(const TableSet& tables, std::string& error) = 0;
    // After the last piece.
    virtual bool End(std::string& error) = 0;
};

// What a sink is made with.
struct SinkContext {
    const TelemetryProfile& profile;
    const FieldTexts& fields;  // captions, units, the record shown and the number format
    const Settings& settings;
    const CommandLine& line;
    SayFunction say{};
    // Whether the run is ending (a follow that was asked to stop).
    std::function<bool()> stopping{};
};

struct OutputDescriptor {
    std::string_view key{};  // the output's folder name
    std::vector<OptionDescriptor> options{};
    std::string_view extension{};    // of a file named after the capture log; empty for none
    bool follows = false;            // whether --follow writes it as records arrive
    std::string_view buildSwitch{};  // the build option it needs; empty when always built
    bool built = true;               // whether this build has it
    // Whether the line asks for this output as the run's records output.
    bool (*selected)(const CommandLine& line) = nullptr;
    // The sink of the records; null for an output that takes decoded frames or whose run
    // writes it itself.
    // `out` is where a text output goes.
    std::unique_ptr<RecordSink> (*makeSink)(const SinkContext& context, TextSink& out) = nullptr;
};

// Every output of the programs, in the order they were registered.
const std::vector<const OutputDescriptor*>& RegisteredOutputs();

// The output that takes the records of a run of this line, if any.
const OutputDescriptor* RecordsOutput(const CommandLine& line);

// The registered output of this key; it must exist.
const OutputDescriptor& OutputNamed(std::string_view key);

// The sink of `output`; one that takes nothing when there is no output or it has no sink.
std::unique_ptr<RecordSink> MakeRecordSink(const OutputDescriptor* output,
                                           const SinkContext& context, TextSink& out);

// Every record of `tables` through the output's sink into `out`, as one piece: what a batch
// run and the window write.
void WriteRecords(const OutputDescriptor& output, const SinkContext& context, TextSink& out,
                  const TableSet& tables);

// The extension of the output of the line's mode (".tlm" when the mode has none).
std::string_view ExtensionOf(const CommandLine& line);

}  // namespace orvanta
