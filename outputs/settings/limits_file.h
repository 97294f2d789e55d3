// The optional limits file limits.ini, found where conf.ini is and read once at start.
#pragma once

#include <string>

#include "core/field_limits.h"

namespace orvanta {

// A larger limits file is not read.
inline constexpr std::size_t kLimitsFileLimit = std::size_t{1} << 20;

// Reads configDir/limits.ini against the program's fields (core/field_limits.h). No file:
// no limits and no message. A file that is a directory, cannot be read, is larger than
// kLimitsFileLimit or is not text gives no limits and one message in `problems`.
LimitSet LoadLimits(const std::string& configDir, const TelemetryProfile& profile,
                    const SiblingProfiles& siblings);

}  // namespace orvanta
