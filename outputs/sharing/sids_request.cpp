/*
 * Turns station settings and a decoded frame into one SIDS upload. MissingStationKeys decides
 * whether a station can be built at all, and SharingStationOf reuses it so the two never disagree.
 * SharedFrameOf cuts the frame to a millisecond timestamp and hex bytes. SidsFormBody joins the
 * station and frame into a form body, using the coordinate formatters and the form encoder.
 */
#include "outputs/sharing/sids_request.h"

#include <charconv>
#include <cmath>

#include "core/byte_codecs.h"
#include "core/receive_time.h"
#include "core/version.h"

namespace orvanta {

namespace {

// application/x-www-form-urlencoded: letters, digits and -._* as they are, a blank as "+",
// every other byte as %XX.
void AppendFormValue(std::string& out, std::string_view value) {
    for (const char c : value) {
        // Unsigned, so bytes from 0x80 up index kHexDigits with 0 to 15 rather than a negative
        // value: the UTF-8 bytes C3 A9 become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '*') {
            // A literal '+' is not in this set, so it goes out as "%2B" and the server never reads
            // it as a blank; '/' becomes "%2F".
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0x0F]);
        }
    }
}

// The '&' goes only between fields, because the first call finds the body empty. Only the value is
// encoded; field names are written as given.
void AppendField(std::string& out, std::string_view name, std::string_view value) {
    if (!out.empty()) {
        out.push_back('&');
    }
    out.append(name).push_back('=');
    AppendFormValue(out, value);
}

std::string Degrees(double degrees, char positive, char negative) {
    // Rounded first, so that a value that rounds to zero is not given the negative letter.
    const double rounded = std::round(degrees * 1e5) / 1e5;
    const double magnitude = std::fabs(rounded);
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed, 5);
    // to_chars writes no terminator; result.ptr marks the end of the digits it wrote.
    std::string out(text, result.ptr);
    out.push_back(rounded < 0 ? negative : positive);
    return out;
}

}  // namespace

// Keys come in a fixed order: CALLSIGN, LATITUDE, LONGITUDE, NORAD_ID. Only unset values count, so
// a latitude of 0 that is set is not missing. The result is empty when all four are present.
std::vector<std::string> MissingStationKeys(const StationSettings& settings) {
    std::vector<std::string> missing;
    if (settings.Callsign.empty()) {
        missing.emplace_back("CALLSIGN");
    }
    if (!settings.Latitude) {
        missing.emplace_back("LATITUDE");
    }
    if (!settings.Longitude) {
        missing.emplace_back("LONGITUDE");
    }
    if (!settings.NoradId) {
        missing.emplace_back("NORAD_ID");
    }
    return missing;
}

// An empty SidsUrls list becomes the single default URL, so a complete station always has at least
// one server.
std::optional<SharingStation> SharingStationOf(const StationSettings& settings) {
    if (!MissingStationKeys(settings).empty()) {
        return std::nullopt;
    }
    SharingStation station;
    station.callsign = settings.Callsign;
    station.latitude = *settings.Latitude;
    station.longitude = *settings.Longitude;
    station.noradId = *settings.NoradId;
    station.urls = settings.SidsUrls;
    if (station.urls.empty()) {
        station.urls.emplace_back(kDefaultSidsUrl);
    }
    return station;
}

// Worked: {"CALLSIGN", "NORAD_ID"} with "conf.ini" gives "sharing frames needs CALLSIGN and
// NORAD_ID in conf.ini"; three keys give "A, B and C".
std::string MissingKeysText(const std::vector<std::string>& missing, std::string_view source) {
    std::string text = "sharing frames needs ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) {
            text.append(i + 1 == missing.size() ? " and " : ", ");
        }
        text.append(missing[i]);
    }
    text.append(" in ").append(source);
    return text;
}

std::optional<SharedFrame> SharedFrameOf(const FrameContext& context) {
    // Refuses frames marked incomplete, frames without a receive time of their own, and frames
    // with a zero or negative length.
    if (!context.Complete || !context.RxTimeSinceFrame || context.PduLength <= 0) {
        return std::nullopt;
    }
    const std::optional<ReceiveTime> time = ReceiveTimeOf(context);
    if (!time) {
        return std::nullopt;
    }
    ReceiveTime millis = *time;
    // Truncates rather than rounds, so 123456789 ns becomes 123000000 and the time never moves
    // into the next second.
    millis.nanoseconds = millis.nanoseconds / 1'000'000 * 1'000'000;
    millis.fractionDigits = 3;
    SharedFrame frame;
    frame.timestamp = Iso8601(millis);
    const auto length = static_cast<std::size_t>(context.PduLength);
    frame.frameHex.reserve(length * 2);
    // Bounded by both the length and the buffer, so a PduLength beyond the buffer gives shorter
    // hex instead of an out-of-range read.
    for (std::size_t i = 0; i < length && i < context.FrameBuffer.size(); ++i) {
        const auto byte = static_cast<unsigned char>(context.FrameBuffer[i]);
        frame.frameHex.push_back(kHexDigits[byte >> 4]);
        frame.frameHex.push_back(kHexDigits[byte & 0x0F]);
    }
    return frame;
}

std::string SidsLongitude(double degrees) {
    return Degrees(degrees, 'E', 'W');
}

std::string SidsLatitude(double degrees) {
    return Degrees(degrees, 'N', 'S');
}

// Fields go out in this fixed order. Numbers are turned to text here, so every value passes
// through the same form encoding.
std::string SidsFormBody(const SharingStation& station, const SharedFrame& frame) {
    std::string body;
    AppendField(body, "noradID", std::to_string(station.noradId));
    AppendField(body, "source", station.callsign);
    AppendField(body, "timestamp", frame.timestamp);
    AppendField(body, "frame", frame.frameHex);
    AppendField(body, "locator", "longLat");
    AppendField(body, "longitude", SidsLongitude(station.longitude));
    AppendField(body, "latitude", SidsLatitude(station.latitude));
    AppendField(body, "version", kVersion);
    return body;
}

}  // namespace orvanta
