// The CSV export: every record of the profile's export table, one row per record, after a
// header row of the field captions the grid shows. Cells end in ";", lines in CR LF.
#pragma once

#include <cstdint>
#include <string>

#include "core/telemetry_profile.h"
#include "outputs/output_file.h"
#include "outputs/text_sink.h"

namespace orvanta {

inline constexpr std::string_view kCsvExtension = ".csv";

// Writes the whole export text as it is made: captions of slots 0 to LastSlot (empty for slots
// without a grid cell), then per record the Fixed2 texts of the same slots with the fields' decimal
// separator.
void WriteCsv(TextSink& out, const TelemetryProfile& profile, const TableSet& tables,
              const FieldTexts& fields);
// The export in two steps, for records that arrive one after the other: the header row, then
// the rows of records from..to (inclusive) of the export table. The two together give what
// WriteCsv gives.
void WriteCsvHeader(TextSink& out, const TelemetryProfile& profile, const FieldTexts& fields);
void WriteCsvRows(TextSink& out, const TelemetryProfile& profile, const TableSet& tables,
                  const FieldTexts& fields, std::int32_t from, std::int32_t to);
// The same, appended to a string.
void AppendCsv(std::string& out, const TelemetryProfile& profile, const TableSet& tables,
               const FieldTexts& fields);

// "Write CSV File": the export written to the request's target (by default the capture log
// loaded last with the extension ".csv").
OutputResult ExportCsv(const TelemetryProfile& profile, const TableSet& tables,
                       const FieldTexts& fields, const OutputRequest& request);

}  // namespace orvanta
