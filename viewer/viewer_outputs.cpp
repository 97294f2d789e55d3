// The menu "TLM File" of the main window: the CSV export and the report of the shown record,
// named after the capture log loaded last.
#include "outputs/csv_export.h"
#include "outputs/other_program_output.h"
#include "outputs/output_descriptor.h"
#include "outputs/tlm_report.h"
#include "viewer/viewer.h"

namespace orvanta {

namespace {

bool AnyRecord(const TableSet& tables) {
    for (const RecordTable& table : tables) {
        if (table.Count() > 0) {
            return true;
        }
    }
    return false;
}

// The texts of the window's grid as the exports take them.
FieldTexts GridTexts(const WindowState& state) {
    FieldTexts fields;
    fields.decimalSeparator = state.decimalSeparator;
    fields.cells.reserve(state.cells.size());
    for (const FieldCell& cell : state.cells) {
        fields.cells.push_back({cell.exists, cell.caption, cell.unitText, cell.valueText});
    }
    return fields;
}

// The window's CSV export and report: the outputs' own sinks, fed the loaded batch as one
// piece.
OutputResult WriteThroughSink(std::string_view key, const TelemetryProfile& profile,
                              const WindowState& state, const TableSet& tables,
                              const OutputRequest& request) {
    static const Settings kNoSettings;
    static const CommandLine kNoLine;
    const OutputDescriptor& output = OutputNamed(key);
    const FieldTexts fields = GridTexts(state);
    const SinkContext context{profile, fields, kNoSettings, kNoLine, {}, {}};
    return WriteOutput(request, output.extension,
                       [&](TextSink& out) { WriteRecords(output, context, out, tables); });
}

}  // namespace

// A batch without a record of this program writes nothing, and a file the other program of
// the family wrote under the same name is left alone.
std::optional<std::string> Viewer::RefuseOutput(std::string_view extension) const {
    if (currentPath.empty()) {
        return std::nullopt;  // the output says "no input file"
    }
    if (!AnyRecord(Tables())) {
        return NoRecordText(profile_.ProgramName());
    }
    const std::string path = OutputPathFor(currentPath, extension);
    if (const std::optional<std::string> other =
            OtherProgramOf(path, extension, profile_, Decoder().siblings)) {
        return OtherProgramText(path, *other, {});
    }
    return std::nullopt;
}

bool Viewer::WriteCsvFile() {
    if (std::optional<std::string> refusal = RefuseOutput(kCsvExtension)) {
        state_.statusLine = std::move(*refusal);
        return false;
    }
    const OutputResult result =
        WriteThroughSink("csv", profile_, state_, Tables(), {currentPath, selectedLogs, {}});
    state_.statusLine = result.status;
    return result.written;
}

bool Viewer::WriteTlmFile() {
    if (std::optional<std::string> refusal = RefuseOutput(kTlmExtension)) {
        state_.statusLine = std::move(*refusal);
        return false;
    }
    const OutputResult result =
        WriteThroughSink("report", profile_, state_, Tables(), {currentPath, selectedLogs, {}});
    state_.statusLine = result.status;
    return result.written;
}

}  // namespace orvanta
