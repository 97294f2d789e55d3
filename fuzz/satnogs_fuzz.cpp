// SatNOGS DB exports and pages of its API of any bytes: every export line is read as a frame,
// nothing or a bad line, a frame line in the export's very form is known as one, and a line
// written back in that form reads as the same frame; a page is read or refused without harm.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sources/satnogs/satnogs_line.h"
#include "sources/satnogs/satnogs_page.h"
#include "sources/satnogs/satnogs_source.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const orvanta::SatnogsSource source;
    (void)source.RecognisesHead(text);
    std::vector<orvanta::SatnogsFrame> frames;
    std::string next, error;
    std::size_t passedOver = 0;
    (void)orvanta::ReadSatnogsPage(text, frames, next, passedOver, error);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t lf = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, lf - start);
        start = lf + 1;
        orvanta::FrameBytes buffer{};
        const orvanta::SatnogsLine parsed = orvanta::ParseSatnogsLine(line, buffer);
        if (parsed.kind != orvanta::SatnogsLineKind::Frame) {
            if (orvanta::SatnogsExportShaped(line) &&
                parsed.kind != orvanta::SatnogsLineKind::TooLong) {
                Fail("an export line not read as a frame");
            }
            continue;
        }
        if (parsed.length == 0 || parsed.length > orvanta::kFrameBufferSize) {
            Fail("frame length");
        }
        std::string written = orvanta::ReceiveTimeLine(parsed.time) + "|";
        for (std::size_t i = 0; i < parsed.length; ++i) {
            written.push_back("0123456789ABCDEF"[buffer[i] >> 4U]);
            written.push_back("0123456789ABCDEF"[buffer[i] & 15U]);
        }
        orvanta::FrameBytes again{};
        const orvanta::SatnogsLine reread = orvanta::ParseSatnogsLine(written, again);
        if (reread.kind != orvanta::SatnogsLineKind::Frame || reread.length != parsed.length ||
            again != buffer || reread.time != parsed.time) {
            Fail("written line reads back differently");
        }
    }
    return 0;
}
