/*
 * Registers hex frame lines as a file format. A file is recognised when its first lines each pass
 * HexHoldsNothing or HexLineShaped. It is read line by line through ReadFrameLines with
 * ParseHexLine, and each line's parsed time is copied into the frame's context.
 */
#include "sources/hex_lines/hex_lines_source.h"

#include <memory>

#include "core/input_head.h"
#include "core/text_lines.h"
#include "sources/hex_lines/hex_line.h"

namespace orvanta {

namespace {

// Longer lines than this are not kept: no frame of the buffer's size needs as many.
constexpr std::size_t kLineLimit = 16384;

// A blank line or a comment.
bool HexHoldsNothing(std::string_view line) {
    // The CR is skipped too, so a blank line ending in CRLF counts as blank.
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first == std::string_view::npos || line[first] == '#';
}

bool HexLinesHead(std::string_view head) {
    return HeadLinesShaped(head, HexHoldsNothing, HexLineShaped);
}

ReadResult ReadHexLines(const std::string& path, FrameHandler& handler, const SourceRead& read) {
    return ReadFrameLines(path, "a file of hex frame lines", read.options, kLineLimit, handler,
                          ParseHexLine, [](FrameContext& context, const HexLine& parsed) {
                              // Both fields are set from each line, whether or not it had a time.
                              context.RxTime = parsed.time;
                              context.RxTimeSinceFrame = parsed.time.has_value();
                          });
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
