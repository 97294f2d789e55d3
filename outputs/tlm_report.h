// The TLM report: the record shown, as fixed-width text, two fields to a line, made of the
// cells' texts (caption, value text, unit text).
#pragma once

#include <string>

#include "core/telemetry_profile.h"
#include "outputs/output_file.h"
#include "outputs/text_sink.h"

namespace orvanta {

inline constexpr std::string_view kTlmExtension = ".tlm";

// Appends the report: title, rule, an empty line, then one pair line for each even slot i
// from 0 up to ReportEnd holding slots i and i + 1. Slots without a grid cell give empty
// texts. Every line ends in CR LF.
void AppendReport(std::string& out, const TelemetryProfile& profile, const FieldTexts& fields);

// The report written to a sink.
void WriteReport(TextSink& out, const TelemetryProfile& profile, const FieldTexts& fields);

// "Write TLM File": the report written to the request's target (by default the capture log
// loaded last with the extension ".tlm").
OutputResult WriteReport(const TelemetryProfile& profile, const FieldTexts& fields,
                         const OutputRequest& request);

}  // namespace orvanta
