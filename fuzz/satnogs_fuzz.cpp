// SatNOGS DB exports and pages of its API of any bytes: every export line is read as a frame,
// nothing or a bad line, a frame line in the export's very form is known as one, and a line
// written back in that form reads as the same frame; a page is read or refused without harm.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/frame_lines_fuzz.h"
#include "sources/satnogs/satnogs_line.h"
#include "sources/satnogs/satnogs_page.h"
#include "sources/satnogs/satnogs_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const orvanta::SatnogsSource source;
    (void)source.RecognisesHead(text);
    std::vector<orvanta::SatnogsFrame> frames;
    std::string next, error;
    std::size_t passedOver = 0;
    (void)orvanta::ReadSatnogsPage(text, frames, next, passedOver, error);
    orvanta::fuzz::CheckFrameLines(
        text, orvanta::ParseSatnogsLine,
        [](std::string_view line, const orvanta::SatnogsLine& parsed) {
            if (parsed.kind != orvanta::SatnogsLineKind::Frame &&
                parsed.kind != orvanta::SatnogsLineKind::TooLong &&
                orvanta::SatnogsExportShaped(line)) {
                orvanta::fuzz::Fail("an export line not read as a frame");
            }
        },
        [](const orvanta::SatnogsLine& parsed, const orvanta::FrameBytes& buffer) {
            std::string written = orvanta::ReceiveTimeLine(parsed.time) + "|";
            for (std::size_t i = 0; i < parsed.length; ++i) {
                written.push_back("0123456789ABCDEF"[buffer[i] >> 4U]);
                written.push_back("0123456789ABCDEF"[buffer[i] & 15U]);
            }
            return written;
        });
    return 0;
}
