// Hex frame lines of any bytes: every line is read as a frame, nothing or a bad line; a frame
// line has the shape the recognition looks for, and the line written from it reads back as the
// same frame and time. The head's recognition runs over the whole input.
#include <cstdint>
#include <string_view>

#include "fuzz/frame_lines_fuzz.h"
#include "sources/hex_lines/hex_line.h"
#include "sources/hex_lines/hex_lines_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const orvanta::HexLinesSource source;
    (void)source.RecognisesHead(text);
    orvanta::fuzz::CheckFrameLines(
        text, orvanta::ParseHexLine,
        [](std::string_view line, const orvanta::HexLine& parsed) {
            if (parsed.kind == orvanta::HexLineKind::Frame && !orvanta::HexLineShaped(line)) {
                orvanta::fuzz::Fail("frame line");
            }
        },
        [](const orvanta::HexLine& parsed, const orvanta::FrameBytes& buffer) {
            return orvanta::HexLineText(parsed.time, buffer.data(), parsed.length);
        });
    return 0;
}
