// Telemetry exports of the SatNOGS DB as a frame source (see satnogs_line.h), and the DB's
// telemetry API read the same way. Exports are known by their first lines, every one of them
// in the very form the DB writes ("YYYY-MM-DD HH:MM:SS|HEX"), which a capture log's never
// are and the hex frame lines this program writes are not (their times have a fraction and
// their bytes blanks between them). Their frames are other stations': never shared.
//
// The path "satnogs:NORAD_ID" names the satellite's frames in the DB: Read fetches them
// through the fetcher the program gives (none: the build has no network), within the read's
// range of receive times, and hands them on in receive-time order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_format_source.h"
#include "core/frame_source.h"

namespace orvanta {

inline constexpr std::string_view kSatnogsPathPrefix = "satnogs:";

// The NORAD ID of a path "satnogs:NORAD_ID" (1 to 9 digits), or none.
std::optional<std::string> SatnogsNoradOf(std::string_view path);

// One frame from the DB's API.
struct SatnogsFrame {
    std::int64_t rxUnixNs = 0;
    int fractionDigits = 0;
    std::vector<std::uint8_t> bytes;
    std::string observer;
};

// Fetches every frame of satellite `norad` in `range`; false with `error` when it could not.
// `options` carries the progress (frames so far as `done`, 0 as `total`) and the cancel.
using SatnogsFetcher = std::function<bool(const std::string& norad, const ReceiveRange& range,
                                          const ReadOptions& options,
                                          std::vector<SatnogsFrame>& frames, std::string& error)>;

extern const FileFormat kSatnogsExportFormat;

class SatnogsSource final : public FileFormatSource {
  public:
    SatnogsSource() : FileFormatSource(kSatnogsExportFormat) {}

    // Exports by their first lines, and "satnogs:NORAD_ID" when it names no file.
    bool Recognises(const std::string& path) const override;
    // An export, or the DB's frames of "satnogs:NORAD_ID" through the fetcher.
    ReadResult Read(const std::string& path, FrameHandler& handler,
                    const SourceRead& read) override;

    // How "satnogs:NORAD_ID" is fetched; unset in a build without the network.
    SatnogsFetcher fetcher;
};

// The SatNOGS source among `sources`, or none.
SatnogsSource* SatnogsSourceOf(const std::vector<std::unique_ptr<FrameSource>>& sources);

}  // namespace orvanta
