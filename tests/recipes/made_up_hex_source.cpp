// A made-up input source, registered the way CONTRIBUTING.md says a source is: frames as one
// line each, "YYYY-MM-DD HH:MM:SS.mmm" and the frame's bytes in hex, after a first line
// "# made-up hex frames" that tells the files apart. The recipe test builds a program with it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/frame_source.h"

namespace orvanta {

namespace {

// Recognises compares this with the whole first line. A first line ending in CR LF keeps its CR
// after getline, so it does not match.
constexpr std::string_view kMark = "# made-up hex frames";

// Returns 0 to 15 for a hex digit in either case and -1 for anything else. Read uses the -1 to
// skip spaces and other separators.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

class MadeUpHexSource final : public FrameSource {
  public:
    std::string_view Name() const override { return "Made-up Hex Frames"; }
    std::string_view DialogFilter() const override { return "Made-up Hex Frames (*.mhx)"; }
    std::string_view HelpLine() const override {
        return "made-up hex frames, one per line, known by their first line";
    }
    // Read copies this origin into every frame it hands on.
    FrameOrigin Origin() const override { return FrameOrigin::ThisStation; }

    // Uses the error_code overload, so a missing path or a directory gives false instead of
    // throwing. Only the first line is read.
    bool Recognises(const std::string& path) const override {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        std::string first;
        std::getline(in, first);
        return first == kMark;
    }

    // The mark line is consumed first and is left out of the byte count. Every later line counts
    // its length plus one for the line end that getline strips, even when the line is skipped.
    ReadResult Read(const std::string& path, FrameHandler& handler, const SourceRead&) override {
        ReadResult result;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            result.error = path + ": cannot be read";
            return result;
        }
        std::string line;
        std::getline(in, line);  // the mark
        std::uint64_t frames = 0;
        while (std::getline(in, line)) {
            result.bytes += line.size() + 1;
            const std::optional<ReceiveTime> time = ParseReceiveTime(line);
            // A line is skipped without error if ParseReceiveTime finds no time in it. The length
            // check keeps substr(24) from throwing, since the hex starts after 23 time characters
            // and one separator.
            if (!time || line.size() < 24) {
                continue;
            }
            FrameBytes bytes{};
            std::int16_t length = 0;
            int high = -1;
            // Non-hex characters are skipped and the digits are paired in order. For example, " 0a
            // 1B" yields 0x0A and 0x1B with length 2. A lone final digit is dropped.
            for (char c : std::string_view(line).substr(24)) {
                const int digit = HexDigit(c);
                if (digit < 0) {
                    continue;
                }
                if (high < 0) {
                    high = digit;
                } else if (static_cast<std::size_t>(length) < bytes.size()) {
                    bytes[static_cast<std::size_t>(length++)] =
                        static_cast<std::uint8_t>(high * 16 + digit);
                    high = -1;
                }
            }
            // RxTimeLine stays empty; these frames carry their time only through RxTime.
            FrameContext context{.FrameBuffer = bytes, .PduLength = length, .RxTimeLine = {}};
            context.RxTime = *time;
            context.Origin = Origin();
            handler.OnFrame(context);
            ++frames;
        }
        // The read succeeds even when no line gave a frame. The frame count reaches the debug text
        // only.
        result.ok = true;
        result.debugText = ReadDebugText(result.bytes, frames);
        return result;
    }
};

}  // namespace

std::unique_ptr<FrameSource> MakeMadeUpHexSource() {
    return std::make_unique<MadeUpHexSource>();
}

}  // namespace orvanta
