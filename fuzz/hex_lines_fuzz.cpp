// Hex frame lines of any bytes: every line is read as a frame, nothing or a bad line; a frame
// line has the shape the recognition looks for, and the line written from it reads back as the
// same frame and time. The head's recognition runs over the whole input.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sources/hex_lines/hex_line.h"
#include "sources/hex_lines/hex_lines_source.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const orvanta::HexLinesSource source;
    (void)source.RecognisesHead(text);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t lf = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, lf - start);
        start = lf + 1;
        orvanta::FrameBytes buffer{};
        const orvanta::HexLine parsed = orvanta::ParseHexLine(line, buffer);
        if (parsed.kind != orvanta::HexLineKind::Frame) {
            continue;
        }
        if (parsed.length == 0 || parsed.length > orvanta::kFrameBufferSize ||
            !orvanta::HexLineShaped(line)) {
            Fail("frame line");
        }
        const std::string written = orvanta::HexLineText(parsed.time, buffer.data(), parsed.length);
        orvanta::FrameBytes again{};
        const orvanta::HexLine reread = orvanta::ParseHexLine(written, again);
        if (reread.kind != orvanta::HexLineKind::Frame || reread.length != parsed.length ||
            again != buffer || reread.time != parsed.time) {
            Fail("written line reads back differently");
        }
    }
    return 0;
}
