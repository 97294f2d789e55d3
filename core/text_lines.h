// Text inputs of one frame per line (the hex frame lines, the SatNOGS exports): the pieces read
// are cut into lines, each line is handed to the format's parser, and the lines it could not
// take are counted for the read's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/frame_source.h"
#include "core/input_head.h"

namespace orvanta {

// What one line held.
enum class TextLineKind {
    Frame,    // a frame
    Nothing,  // a line that holds no frame and is no fault (a blank line)
    Bad,      // a line of no frame the format knows
    TooLong,  // a frame longer than the frame buffer
};

// "skipped 2 bad lines (the first: line 4), 1 frame longer than 513 bytes"; empty when none.
std::string SkippedLinesText(std::int64_t bad, std::int64_t firstBad, std::int64_t tooLong);

// Whether the first bytes of an input are lines of the format: every line that `holdsNothing`
// does not pass over is `shaped`, and one is at least. The head's last line may be cut: it
// counts only when it is the only one.
bool HeadLinesShaped(std::string_view head, bool (*holdsNothing)(std::string_view line),
                     bool (*shaped)(std::string_view line));

// Cuts the pieces fed into lines (without their line feeds) and hands each to `onLine`, a
// `TextLineKind(std::string_view line)` that reads it and hands its frame on; counts what the
// lines held. A line longer than the limit is not kept: it counts as a frame too long, unread.
template <typename OnLine>
class TextLineReader {
  public:
    TextLineReader(std::size_t lineLimit, OnLine onLine)
        : limit_(lineLimit), onLine_(std::move(onLine)) {}

    void Feed(const char* data, std::size_t size) {
        const std::string_view text(data, size);
        std::size_t start = 0;
        for (;;) {
            const std::size_t lf = text.find('\n', start);
            const std::string_view piece =
                text.substr(start, lf == std::string_view::npos ? lf : lf - start);
            if (overlong_ || line_.size() + piece.size() > limit_) {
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
    // Ends the last line when the input does not end with a line feed.
    void Finish() {
        if (!line_.empty() || overlong_) {
            EndLine();
        }
    }

    std::uint64_t lines = 0;
    std::int64_t bad = 0;
    std::int64_t tooLong = 0;
    std::int64_t firstBad = 0;  // the number of the first bad line

  private:
    void EndLine() {
        ++lines;
        const TextLineKind kind = overlong_ ? TextLineKind::TooLong : onLine_(line_);
        line_.clear();
        overlong_ = false;
        if (kind == TextLineKind::Bad && bad++ == 0) {
            firstBad = static_cast<std::int64_t>(lines);
        } else if (kind == TextLineKind::TooLong) {
            ++tooLong;
        }
    }

    std::size_t limit_;
    OnLine onLine_;
    std::string line_;
    bool overlong_ = false;
};

// Reads the input at `path` (see ReadInputBytes) line by line through `onLine` (see
// TextLineReader), with its last line, debug text and skipped lines.
template <typename OnLine>
ReadResult ReadTextLines(const std::string& path, std::string_view kind, const ReadOptions& options,
                         std::size_t lineLimit, OnLine onLine) {
    TextLineReader<OnLine> reader(lineLimit, std::move(onLine));
    ReadResult result = ReadInputBytes(
        path, kind, options, [&](const char* data, std::size_t size) { reader.Feed(data, size); });
    reader.Finish();
    result.lastLine = result.bytes == 0 ? -1 : static_cast<std::int64_t>(reader.lines);
    result.debugText = ReadDebugText(result.bytes, reader.lines);
    result.skipped = SkippedLinesText(reader.bad, reader.firstBad, reader.tooLong);
    return result;
}

// Reads the input at `path` as frames of one line each: `parse(line, buffer)` reads a line
// into the frame buffer and gives its kind and the frame's length (a ParseHexLine), and
// `fill(context, parsed)` gives the frame's context what else its line held (its time) before
// the frame is handed to `handler`.
template <typename Parse, typename Fill>
ReadResult ReadFrameLines(const std::string& path, std::string_view kind,
                          const ReadOptions& options, std::size_t lineLimit, FrameHandler& handler,
                          Parse parse, Fill fill) {
    FrameBytes buffer{};
    return ReadTextLines(path, kind, options, lineLimit, [&](std::string_view line) {
        const auto parsed = parse(line, buffer);
        if (parsed.kind == TextLineKind::Frame) {
            FrameContext context{buffer, static_cast<std::int16_t>(parsed.length), {}};
            fill(context, parsed);
            handler.OnFrame(context);
        }
        return parsed.kind;
    });
}

}  // namespace orvanta
