#include "sources/hex_lines/hex_lines_source.h"

#include <memory>

#include "core/input_head.h"
#include "sources/hex_lines/hex_line.h"

namespace orvanta {

namespace {

// Longer lines than this are not kept: no frame of the buffer's size needs as many.
constexpr std::size_t kLineLimit = 16384;

// Reads the lines of the pieces given and hands every frame on.
class HexLineReader {
  public:
    explicit HexLineReader(FrameHandler& handler) : handler_(handler) {}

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
    std::int64_t frames = 0;
    std::int64_t bad = 0;
    std::int64_t tooLong = 0;
    std::int64_t firstBad = 0;  // the number of the first bad line

  private:
    void EndLine() {
        ++lines;
        const HexLine parsed =
            overlong_ ? HexLine{HexLineKind::TooLong, {}, 0} : ParseHexLine(line_, buffer_);
        line_.clear();
        overlong_ = false;
        switch (parsed.kind) {
            case HexLineKind::Nothing:
                return;
            case HexLineKind::Bad:
                if (bad++ == 0) {
                    firstBad = static_cast<std::int64_t>(lines);
                }
                return;
            case HexLineKind::TooLong:
                ++tooLong;
                return;
            case HexLineKind::Frame:
                break;
        }
        FrameContext context{buffer_, static_cast<std::int16_t>(parsed.length), {}};
        context.RxTime = parsed.time;
        context.RxTimeSinceFrame = parsed.time.has_value();
        ++frames;
        handler_.OnFrame(context);
    }

    FrameHandler& handler_;
    std::string line_;
    bool overlong_ = false;
    FrameBytes buffer_{};
};

bool HexLinesHead(std::string_view head) {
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
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        if (!HexLineShaped(line)) {
            return false;
        }
        any = true;
    }
    return any;
}

ReadResult ReadHexLines(const std::string& path, FrameHandler& handler, const SourceRead& read) {
    HexLineReader reader(handler);
    ReadResult result =
        ReadInputBytes(path, "a file of hex frame lines", read.options,
                       [&](const char* data, std::size_t size) { reader.Feed(data, size); });
    reader.Finish();
    result.lastLine = result.bytes == 0 ? -1 : static_cast<std::int64_t>(reader.lines);
    result.debugText = ReadDebugText(result.bytes, reader.lines);
    if (reader.bad > 0) {
        result.skipped = "skipped " + std::to_string(reader.bad) +
                         (reader.bad == 1 ? " bad line" : " bad lines") + " (the first: line " +
                         std::to_string(reader.firstBad) + ")";
    }
    if (reader.tooLong > 0) {
        result.skipped += (result.skipped.empty() ? "skipped " : ", ") +
                          std::to_string(reader.tooLong) +
                          (reader.tooLong == 1 ? " frame longer than 513 bytes"
                                               : " frames longer than 513 bytes");
    }
    return result;
}

}  // namespace

extern const FileFormat kHexLinesFormat{
    .name = "Hex Frame Lines",
    .dialogFilter = "Hex Frame Lines (*.hex *.txt)",
    .helpLine =
        "one frame per line in hex, after a receive time and | , or a tab when it has "
        "one; known by their first lines",
    .key = "hex",
    .fileNoun = "file of hex frame lines",
    .recognisesHead = HexLinesHead,
    .read = ReadHexLines,
};

std::unique_ptr<FrameSource> MakeHexLinesSource() {
    return std::make_unique<HexLinesSource>();
}

}  // namespace orvanta
