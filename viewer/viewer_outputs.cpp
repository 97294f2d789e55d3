// The menu "TLM File" of the main window: the CSV export and the report of the shown record,
// named after the capture log loaded last.
#include "outputs/csv_export.h"
#include "outputs/tlm_report.h"
#include "viewer/viewer.h"

namespace orvanta {

bool Viewer::WriteCsvFile() {
    const OutputResult result = ExportCsv(profile_, tables_, state_, {CurrentPath, List3, {}});
    state_.Status = result.status;
    return result.written;
}

bool Viewer::WriteTlmFile() {
    const OutputResult result = WriteReport(profile_, state_, {CurrentPath, List3, {}});
    state_.Status = result.status;
    return result.written;
}

}  // namespace orvanta
