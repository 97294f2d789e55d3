// A run without the window over a batch of inputs: the records output (--csv, --tlm,
// --json, --influx), --summary, or only the outputs that take the decoded frames (--archive,
// --sids), with --frame-log beside them.
#pragma once

#include <string>

#include "apps/common/messages.h"
#include "core/telemetry_profile.h"
#include "outputs/run_options.h"
#include "outputs/settings/settings_file.h"

namespace orvanta {

// The exit status.
int RunBatch(const TelemetryProfile& profile, const CommandLine& line,
             const std::string& programDir, const SiblingProfiles& siblings,
             const Settings& settings, const Messages& messages);

}  // namespace orvanta
