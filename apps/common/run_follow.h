// --follow: the records output written as the records arrive, from one capture log (or -)
// that the receiving chain appends to; --kiss: the same from a KISS server.
#pragma once

#include <string>

#include "apps/common/messages.h"
#include "core/telemetry_profile.h"
#include "outputs/run_options.h"
#include "outputs/settings/settings_file.h"

namespace orvanta {

#ifndef _WIN32
// The exit status.
int RunFollow(const TelemetryProfile& profile, const CommandLine& line,
              const std::string& programDir, const SiblingProfiles& siblings,
              const Settings& settings, const Messages& messages);
#endif

}  // namespace orvanta
