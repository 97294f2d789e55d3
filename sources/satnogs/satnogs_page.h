// One page of the SatNOGS DB's telemetry API: a JSON array of items, each with the frame in
// hex ("frame"), its receive time ("timestamp", ISO 8601 UTC) and the station that received it
// ("observer"), or an object whose "results" is that array and whose "next" names the next
// page. Other values of an item are passed over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sources/satnogs/satnogs_source.h"

namespace orvanta {

// The frames of one page's text, appended to `frames`; `next` the next page's URL from the
// text (the "next" of an object), when it names one. False with `error` for text that is no
// page; items without a frame or a time, or with bad hex or a bad time, are counted in
// `passedOver`.
bool ReadSatnogsPage(std::string_view text, std::vector<SatnogsFrame>& frames, std::string& next,
                     std::size_t& passedOver, std::string& error);

}  // namespace orvanta
