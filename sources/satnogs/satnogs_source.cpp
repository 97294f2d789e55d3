#include "sources/satnogs/satnogs_source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/input_head.h"
#include "sources/satnogs/satnogs_line.h"

namespace orvanta {

namespace {

// Longer lines than this are not kept: no frame of the buffer's size needs as many.
constexpr std::size_t kLineLimit = 4096;

class SatnogsLineReader {
  public:
    explicit SatnogsLineReader(FrameHandler& handler) : handler_(handler) {}

    void Feed(const char* data, std::size_t size) {
        const std::string_view text(data, size);
        std::size_t start = 0;
        for (;;) {
            const std::size_t lf = text.find('\n', start);
            const std::string_view piece =
                text.substr(start, lf == std::string_view::npos ? lf : lf - start);
            if (overlong_ || line_.size() + piece.size() > kLineLimit) {
                overlong_ = true;
                line_.clear();
            } else {
                line_.append(piece);
            }
            if (lf == std::string_view::npos) {
                return;
            }
            EndLine();
            start = lf + 1;
        }
    }
    void Finish() {
        if (!line_.empty() || overlong_) {
            EndLine();
        }
    }

    std::uint64_t lines = 0;
    std::int64_t bad = 0;
    std::int64_t tooLong = 0;
    std::int64_t firstBad = 0;

  private:
    void EndLine() {
        ++lines;
        SatnogsLine parsed;
        if (overlong_) {
            parsed.kind = SatnogsLineKind::TooLong;
        } else {
            parsed = ParseSatnogsLine(line_, buffer_);
        }
        overlong_ = false;
        switch (parsed.kind) {
            case SatnogsLineKind::Nothing:
                break;
            case SatnogsLineKind::Bad:
                if (bad++ == 0) {
                    firstBad = static_cast<std::int64_t>(lines);
                }
                break;
            case SatnogsLineKind::TooLong:
                ++tooLong;
                break;
            case SatnogsLineKind::Frame: {
                FrameContext context{buffer_, static_cast<std::int16_t>(parsed.length), {}};
                context.RxTime = parsed.time;
                context.Origin = FrameOrigin::OtherStation;
                context.station = parsed.observer;
                handler_.OnFrame(context);
                break;
            }
        }
        line_.clear();
    }

    FrameHandler& handler_;
    std::string line_;
    bool overlong_ = false;
    FrameBytes buffer_{};
};

std::string SkippedText(std::int64_t bad, std::int64_t firstBad, std::int64_t tooLong) {
    std::string text;
    if (bad > 0) {
        text = "skipped " + std::to_string(bad) + (bad == 1 ? " bad line" : " bad lines") +
               " (the first: line " + std::to_string(firstBad) + ")";
    }
    if (tooLong > 0) {
        text += (text.empty() ? "skipped " : ", ") + std::to_string(tooLong) +
                (tooLong == 1 ? " frame longer than 513 bytes" : " frames longer than 513 bytes");
    }
    return text;
}

// Hands the fetched frames on; those longer than the frame buffer are passed over.
ReadResult HandFetched(const std::vector<SatnogsFrame>& frames, FrameHandler& handler) {
    ReadResult result;
    result.ok = true;
    FrameBytes buffer{};
    std::int64_t tooLong = 0;
    for (const SatnogsFrame& frame : frames) {
        result.bytes += frame.bytes.size();
        if (frame.bytes.empty() || frame.bytes.size() > buffer.size()) {
            tooLong += frame.bytes.empty() ? 0 : 1;
            continue;
        }
        std::copy(frame.bytes.begin(), frame.bytes.end(), buffer.begin());
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(frame.bytes.size()), buffer.end(),
                  0);
        FrameContext context{buffer, static_cast<std::int16_t>(frame.bytes.size()), {}};
        context.RxTime = ReceiveTimeAt(frame.rxUnixNs, frame.fractionDigits);
        context.Origin = FrameOrigin::OtherStation;
        context.station = frame.observer;
        handler.OnFrame(context);
    }
    result.lastLine = static_cast<std::int64_t>(frames.size());
    result.debugText = ReadDebugText(result.bytes, frames.size());
    result.skipped = SkippedText(0, 0, tooLong);
    return result;
}

}  // namespace

std::optional<std::string> SatnogsNoradOf(std::string_view path) {
    if (!path.starts_with(kSatnogsPathPrefix)) {
        return std::nullopt;
    }
    const std::string_view id = path.substr(kSatnogsPathPrefix.size());
    if (id.empty() || id.size() > 9 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::string(id);
}

bool SatnogsSource::Recognises(const std::string& path) const {
    std::error_code ec;
    if (SatnogsNoradOf(path) && !std::filesystem::exists(path, ec)) {
        return true;  // the DB's frames of a satellite, which name no file
    }
    return RecognisesHead(RegularFileHead(path));
}

bool SatnogsSource::RecognisesHead(std::string_view head) const {
    bool any = false;
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t lf = head.find('\n', start);
        if (lf == std::string_view::npos) {
            // The head's last line may be cut: it counts only when it is the only one.
            if (any) {
                break;
            }
            lf = head.size();
        }
        const std::string_view line = head.substr(start, lf - start);
        start = lf + 1;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        if (!SatnogsExportShaped(line)) {
            return false;
        }
        any = true;
    }
    return any;
}

ReadResult SatnogsSource::Read(const std::string& path, FrameHandler& handler,
                               const SourceRead& read) {
    if (const std::optional<std::string> norad = SatnogsNoradOf(path)) {
        ReadResult result;
        if (!fetcher) {
            result.error = path + ": this build cannot fetch frames from the SatNOGS DB";
            return result;
        }
        std::vector<SatnogsFrame> frames;
        if (!fetcher(*norad, read.range, read.options, frames, result.error)) {
            result.cancelled = read.options.cancel != nullptr && read.options.cancel->load();
            return result;
        }
        return HandFetched(frames, handler);
    }
    SatnogsLineReader reader(handler);
    ReadResult result =
        ReadInputBytes(path, "a SatNOGS export", read.options,
                       [&](const char* data, std::size_t size) { reader.Feed(data, size); });
    reader.Finish();
    result.lastLine = result.bytes == 0 ? -1 : static_cast<std::int64_t>(reader.lines);
    result.debugText = ReadDebugText(result.bytes, reader.lines);
    result.skipped = SkippedText(reader.bad, reader.firstBad, reader.tooLong);
    return result;
}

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
