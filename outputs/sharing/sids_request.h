// The frames a station shares with the satellite's team and the station network, and the
// request that carries each: an HTTP POST of form fields after the Simple Downlink Share
// Convention (noradID, source, timestamp, frame, locator, longitude, latitude, version).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_context.h"
#include "outputs/settings/settings_file.h"

namespace orvanta {

// The SatNOGS database's telemetry endpoint: where frames go when SIDS_URL is unset.
inline constexpr std::string_view kDefaultSidsUrl = "https://db.satnogs.org/api/telemetry/";

// The station as the requests name it; made from complete settings only.
struct SharingStation {
    std::string callsign;
    double latitude = 0;   // decimal degrees, north positive
    double longitude = 0;  // decimal degrees, east positive
    std::uint32_t noradId = 0;
    std::vector<std::string> urls;  // the servers, in the order of SIDS_URL
};

// The keys among CALLSIGN, LATITUDE, LONGITUDE and NORAD_ID that are unset.
std::vector<std::string> MissingStationKeys(const StationSettings& settings);
// The station of complete settings (none while a key is missing); SIDS_URL or the default.
std::optional<SharingStation> SharingStationOf(const StationSettings& settings);
// "sharing needs CALLSIGN and NORAD_ID in <conf.ini>" and the like.
std::string MissingKeysText(const std::vector<std::string>& missing, std::string_view source);

// One frame as it is shared: its receive time and its whole bytes.
struct SharedFrame {
    std::string timestamp;  // ISO 8601 UTC with milliseconds: "2026-12-13T04:38:15.123Z"
    std::string frameHex;   // upper-case hex, no blanks
};

// The frame of `context` as it is shared, or none when it is not to be shared: incomplete
// (bytes of an earlier frame in it), or without a receive time of its own that parses.
std::optional<SharedFrame> SharedFrameOf(const FrameContext& context);

// "8.95564E", "49.73145N": five decimals and the hemisphere's letter.
std::string SidsLongitude(double degrees);
std::string SidsLatitude(double degrees);

// The form-encoded body of the request that shares `frame`.
std::string SidsFormBody(const SharingStation& station, const SharedFrame& frame);

}  // namespace orvanta
