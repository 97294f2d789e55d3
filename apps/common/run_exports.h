// The exports for other tools on the command line: what a follow writes as records arrive
// (CSV, JSON Lines, line protocol to an output or to a server), and the points of a batch sent
// to a server (--influx-url).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/common/command_line.h"
#include "core/telemetry_profile.h"
#include "core/window_state.h"
#include "outputs/record_exports.h"
#include "outputs/settings/settings_file.h"
#include "outputs/text_sink.h"

namespace orvanta {

using SayFunction = std::function<void(const std::string&)>;

// What a follow makes of the records as they arrive.
class FollowExport {
  public:
    virtual ~FollowExport() = default;
    // Before the first records (the CSV header row). False with `error` on failure.
    virtual bool Start(std::string& error) = 0;
    // The records of one read.
    virtual bool Piece(const TableSet& tables, std::string& error) = 0;
    // After the follow has ended.
    virtual bool End(std::string& error) = 0;
};

// Nothing: a follow that only shares frames (--sids) writes no export.
std::unique_ptr<FollowExport> MakeNoFollow();
// The CSV export's rows of every piece (the header row first), into `out`.
std::unique_ptr<FollowExport> MakeCsvFollow(TextSink& out, const TelemetryProfile& profile,
                                            const WindowState& state);
// JSON Lines or line protocol (by `mode`) of every piece, into `out`; the records keep their
// numbers over the whole follow.
std::unique_ptr<FollowExport> MakeRecordFollow(RunMode mode, TextSink& out,
                                               const TelemetryProfile& profile,
                                               const Settings& settings, const SayFunction& say);

InfluxSettings InfluxSettingsOf(const Settings& settings);

// Whether the line asks for a server (--influx-url); when it does and the URL cannot be used
// or this build has no network exports, the usage error to give.
std::optional<std::string> InfluxUrlProblem(const CommandLine& line);

#ifdef ORVANTA_HAVE_NETWORK
// --influx-url of a batch: the points of `tables` to the server. The exit status.
int SendInfluxPoints(const CommandLine& line, const TelemetryProfile& profile,
                     const TableSet& tables, const Settings& settings, const SayFunction& say);
// --follow --influx-url: every piece's points to the server as it arrives. Once `stopping`
// says the follow is to end, what is still being sent gets a last delivery of a few seconds.
std::unique_ptr<FollowExport> MakeServerFollow(const CommandLine& line,
                                               const TelemetryProfile& profile,
                                               const Settings& settings, const SayFunction& say,
                                               std::function<bool()> stopping);
#endif

}  // namespace orvanta
