/*
 * Defines the SatNOGS source, which reads frames in two ways. Export files are recognised by their
 * first lines and read line by line through ReadFrameLines with ParseSatnogsLine, each frame
 * marked as received by another station. A path made of kSatnogsPathPrefix and a NORAD number
 * names no file: Read passes the number to `fetcher`, and HandFetched then hands the fetched
 * frames to the handler.
 */
#include "sources/satnogs/satnogs_source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/input_head.h"
#include "core/text_lines.h"
#include "sources/satnogs/satnogs_line.h"

namespace orvanta {

namespace {

// Longer lines than this are not kept: no frame of the buffer's size needs as many.
constexpr std::size_t kLineLimit = 4096;

// Blank lines hold no frame.
bool SatnogsHoldsNothing(std::string_view line) {
    // Carriage returns count as blank too, since the line may still hold the CR of a CRLF ending.
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

bool SatnogsHead(std::string_view head) {
    // HeadLinesShaped gets the blank test and the shape test; SatnogsExportShaped requires the
    // export's own 19-character time with a space.
    return HeadLinesShaped(head, SatnogsHoldsNothing, SatnogsExportShaped);
}

ReadResult ReadSatnogsExport(const std::string& path, FrameHandler& handler,
                             const SourceRead& read) {
    return ReadFrameLines(path, "a SatNOGS export", read.options, kLineLimit, handler,
                          ParseSatnogsLine, [](FrameContext& context, const SatnogsLine& parsed) {
                              context.RxTime = parsed.time;
                              context.Origin = FrameOrigin::OtherStation;
                              context.station = parsed.observer;
                          });
}

// Hands the fetched frames on; those longer than the frame buffer are passed over.
ReadResult HandFetched(const std::vector<SatnogsFrame>& frames, FrameHandler& handler) {
    ReadResult result;
    result.ok = true;
    FrameBytes buffer{};
    std::int64_t tooLong = 0;
    for (const SatnogsFrame& frame : frames) {
        result.bytes += frame.bytes.size();
        // Every frame's size counts in `bytes`, whether handed on or not. Empty frames are passed
        // over without being counted; longer ones count as too long.
        if (frame.bytes.empty() || frame.bytes.size() > buffer.size()) {
            tooLong += frame.bytes.empty() ? 0 : 1;
            continue;
        }
        std::copy(frame.bytes.begin(), frame.bytes.end(), buffer.begin());
        // Zero-fills past the frame so that nothing of a longer earlier frame remains.
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(frame.bytes.size()), buffer.end(),
                  0);
        FrameContext context{buffer, static_cast<std::int16_t>(frame.bytes.size()), {}};
        context.RxTime = ReceiveTimeAt(frame.rxUnixNs, frame.fractionDigits);
        context.Origin = FrameOrigin::OtherStation;
        context.station = frame.observer;
        handler.OnFrame(context);
    }
    // The count of fetched frames, including those passed over.
    result.lastLine = static_cast<std::int64_t>(frames.size());
    result.debugText = ReadDebugText(result.bytes, frames.size());
    result.skipped = SkippedLinesText(0, 0, tooLong);
    return result;
}

}  // namespace

extern const FileFormat kSatnogsExportFormat{
    .name = "SatNOGS Exports",
    .dialogFilter = "SatNOGS Exports (*.csv *.txt)",
    .helpLine =
        "telemetry exports of the SatNOGS DB (TIME|HEX per line); known by their first "
        "lines",
    .key = "satnogs",
    .fileNoun = "SatNOGS export",
    .origin = FrameOrigin::OtherStation,
    .recognisesHead = SatnogsHead,
    .read = ReadSatnogsExport,
};

std::optional<std::string> SatnogsNoradOf(std::string_view path) {
    if (!path.starts_with(kSatnogsPathPrefix)) {
        return std::nullopt;
    }
    // 1 to 9 decimal digits after the prefix: the prefix followed by "25544" gives "25544"; ten
    // digits, no digits or any other character give none.
    const std::string_view id = path.substr(kSatnogsPathPrefix.size());
    if (id.empty() || id.size() > 9 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::string(id);
}

bool SatnogsSource::Recognises(const std::string& path) const {
    std::error_code ec;
    // A file that exists at such a path is left to the export test. With `ec`, an error from
    // exists counts as no file.
    if (SatnogsNoradOf(path) && !std::filesystem::exists(path, ec)) {
        return true;  // the DB's frames of a satellite, which name no file
    }
    return FileFormatSource::Recognises(path);
}

ReadResult SatnogsSource::Read(const std::string& path, FrameHandler& handler,
                               const SourceRead& read) {
    if (const std::optional<std::string> norad = SatnogsNoradOf(path)) {
        ReadResult result;
        // Without a fetcher the result holds only the error.
        if (!fetcher) {
            result.error = path + ": this build cannot fetch frames from the SatNOGS DB";
            return result;
        }
        std::vector<SatnogsFrame> frames;
        if (!fetcher(*norad, read.range, read.options, frames, result.error)) {
            // A failed fetch counts as cancelled when the cancel flag was set; otherwise `error`
            // says what failed.
            result.cancelled = read.options.cancel != nullptr && read.options.cancel->load();
            return result;
        }
        return HandFetched(frames, handler);
    }
    return FileFormatSource::Read(path, handler, read);
}

// The first SatnogsSource in the list, or null when there is none.
SatnogsSource* SatnogsSourceOf(const std::vector<std::unique_ptr<FrameSource>>& sources) {
    for (const std::unique_ptr<FrameSource>& source : sources) {
        if (auto* satnogs = dynamic_cast<SatnogsSource*>(source.get())) {
            return satnogs;
        }
    }
    return nullptr;
}

std::unique_ptr<FrameSource> MakeSatnogsSource() {
    return std::make_unique<SatnogsSource>();
}

}  // namespace orvanta
