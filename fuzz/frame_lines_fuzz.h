// The body of the fuzz targets of the one-frame-per-line formats (the hex frame lines, the
// SatNOGS exports): every line of the input, the last one without its line feed too, is read
// as a frame, nothing, a bad line or a frame too long; a frame fits the buffer, and the line
// written from it reads back as the same frame and time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/byte_codecs.h"
#include "core/text_lines.h"

namespace orvanta::fuzz {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// `parse(line, buffer)` reads one line (a ParseHexLine); `check(line, parsed)` makes the
// format's own checks of what a line held; `write(parsed, buffer)` writes a frame's line.
template <typename Parse, typename Check, typename Write>
void CheckFrameLines(std::string_view text, Parse parse, Check check, Write write) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t lf = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, lf - start);
        start = lf + 1;
        FrameBytes buffer{};
        const auto parsed = parse(line, buffer);
        check(line, parsed);
        if (parsed.kind != TextLineKind::Frame) {
            continue;
        }
        if (parsed.length == 0 || parsed.length > kFrameBufferSize) {
            Fail("frame length");
        }
        const std::string written = write(parsed, buffer);
        FrameBytes again{};
        const auto reread = parse(written, again);
        if (reread.kind != TextLineKind::Frame || reread.length != parsed.length ||
            again != buffer || reread.time != parsed.time) {
            Fail("written line reads back differently");
        }
    }
}

}  // namespace orvanta::fuzz
