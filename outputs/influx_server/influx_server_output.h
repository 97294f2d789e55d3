#pragma once

#include <functional>
#include <optional>
#include <string>

#include "outputs/output_descriptor.h"

namespace orvanta {

extern const OutputDescriptor kInfluxServerOutput;

// Whether the line asks for a server (--influx-url); when it does and the URL cannot be used
// or this build has no network exports, the usage error to give.
std::optional<std::string> InfluxUrlProblem(const CommandLine& line);

#ifdef ORVANTA_HAVE_NETWORK
// --influx-url of a batch: the points of `tables` to the server. The exit status.
int SendInfluxPoints(const CommandLine& line, const TelemetryProfile& profile,
                     const TableSet& tables, const Settings& settings, const SayFunction& say);
#endif

}  // namespace orvanta
