// Frames from the SatNOGS DB's telemetry API: GET <url>/api/telemetry/?satellite=NORAD_ID
// (&start= and &end= for a range of receive times, ISO 8601 UTC; format=json), sent with
// "Authorization: Token <token>". An answer is a JSON array of items, each with the frame in
// hex ("frame"), its receive time ("timestamp", ISO 8601) and the station that received it
// ("observer"); the next page's URL comes in the Link header (rel="next"). An object with
// "results" and "next" (the paginated form of the DB's framework) is read as well.
//
// A 429 waits as its Retry-After says; a server error (5xx) or no answer is tried again after
// a growing pause, until failures have gone on for five minutes. A refusal (401, 403, 404 or
// another 4xx) ends the fetch with the server's reason. An answer is at most 32 MiB. The
// token never shows in a message: every text of the server passes through ShownAnswer.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/satnogs/satnogs_page.h"
#include "sources/satnogs/satnogs_source.h"

namespace orvanta {

inline constexpr std::string_view kPublicSatnogsDb = "https://db.satnogs.org";
// The environment variable that holds the API token.
inline constexpr std::string_view kSatnogsTokenVariable = "SATNOGS_DB_TOKEN";

struct SatnogsDbSettings {
    std::string url{kPublicSatnogsDb};  // the DB's address, without /api/...
    std::string token;
    long timeoutSeconds = 60;  // one request
    std::chrono::seconds giveUpAfter{300};
    std::size_t pageLimit = std::size_t{32} << 20;
    // Said while the fetch waits (a 429, a failure tried again).
    std::function<void(const std::string&)> say;
};

// The fetcher SatnogsSource uses for "satnogs:NORAD_ID".
SatnogsFetcher MakeSatnogsFetcher(SatnogsDbSettings settings);

}  // namespace orvanta
