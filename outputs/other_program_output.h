// Tells an export or report that another program of the family wrote, so that a name derived
// from the capture log does not replace it: both programs derive the same names from one log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/telemetry_profile.h"

namespace orvanta {

// When `path` is an existing file whose beginning only one of `others` writes, that program's
// name. `extension` is the output's kind: ".csv" (the whole first line is the other program's
// header row), ".tlm" (the first line starts with its report title and three spaces), ".jsonl"
// and ".lp" (the first record is of a table or kind only the other program has). A file that
// cannot be read, or is not a regular file, is nobody's.
std::optional<std::string> OtherProgramOf(const std::string& path, std::string_view extension,
                                          const TelemetryProfile& own,
                                          const SiblingProfiles& others);

// "<path> holds an output of <program> and is not replaced", then, when `hint` is not empty,
// "; " and the hint.
std::string OtherProgramText(const std::string& path, std::string_view program,
                             std::string_view hint);

}  // namespace orvanta
