// The main() of both programs: reads the command line, then either decodes headless (CSV
// export, report, summary) or hands over to the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_profile.h"
#include "viewer/viewer.h"

namespace orvanta {

// Opens the main window on `viewer` and runs it to its end; `logs` (possibly empty) are
// loaded at start as one File > Open batch. Returns the exit code.
using WindowRunner = int (*)(Viewer& viewer, const std::vector<std::string>& logs, int argc,
                             char** argv);

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a capture log unreadable, an output not written
inline constexpr int kExitUsage = 2;
// --check-limits: a field went red (and the run did not fail otherwise).
inline constexpr int kExitLimitsRed = 3;

// runner may be nullptr when the program is built without its window. `siblings` are the
// family's other programs, named when a capture log holds their frames instead.
int RunProgram(const TelemetryProfile& profile, int argc, char** argv, WindowRunner runner,
               const SiblingProfiles& siblings = {});

// The directory that holds the running program (for conf.ini and screenshots).
std::string ProgramDirectory(const char* argv0);  // apps/common/process_setup.cpp

}  // namespace orvanta
