#include "sources/capture_log/dump_line.h"

#include <cstdint>
#include <cstring>

#include "core/byte_codecs.h"
#include "sources/capture_log/line_search.h"

namespace orvanta {

void StoreDumpLine(ReaderState& state, std::string_view line) {
    // The line starts with "00", so token 0 never carries a "0x" or "&H" prefix: its value is
    // its leading hex digits, colons passed over.
    const char* text = line.data();
    const std::size_t size = line.size();
    const char* space = FindInLine(text, text + size, ' ');
    const std::size_t end0 =
        space == text + size ? std::string_view::npos : static_cast<std::size_t>(space - text);
    const std::size_t length0 = end0 == std::string_view::npos ? size : end0;
    std::uint32_t offset = 0;
    int digits = 0;
    for (std::size_t i = 0; i < length0; ++i) {
        if (text[i] == ':') {
            continue;
        }
        const int v = HexDigitValue(text[i]);
        if (v < 0) {
            break;
        }
        if (++digits > 8) {
            offset = 0;  // does not fit 32 bits
            break;
        }
        offset = (offset << 4) | static_cast<std::uint32_t>(v);
    }
    const std::int64_t base = static_cast<std::int32_t>(offset);
    if (end0 == std::string_view::npos) {
        return;
    }
    std::size_t pos = end0 + 1;
    if (detail::StoreSixteenPairs(state, text + pos, size - pos, base)) {
        return;
    }
    for (int j = 0; j < 16; ++j) {
        std::int32_t value = 0;
        std::size_t next = std::string_view::npos;  // start of the next token
        const int high = pos + 1 < size ? HexDigitValue(text[pos]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[pos + 1]) : -1;
        if (low >= 0 && (pos + 2 == size || text[pos + 2] == ' ' ||
                         (text[pos + 2] == '\r' && pos + 3 == size))) {
            // The usual token: two hex digits and a blank, or the end of the line.
            value = high * 16 + low;
            next = (pos + 2 < size && text[pos + 2] == ' ') ? pos + 3 : std::string_view::npos;
        } else {
            const std::size_t end = line.find(' ', pos);
            value = ParseHexToken(line.substr(
                pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
            next = end == std::string_view::npos ? std::string_view::npos : end + 1;
        }
        const std::int64_t at = base + j;
        if (value >= 0 && value <= 255 && at >= 0 && at < kFrameBufferSize) {
            state.FrameBuffer[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
            state.Written[static_cast<std::size_t>(at)] = 1;
        }
        if (next == std::string_view::npos) {
            return;
        }
        pos = next;
    }
}

}  // namespace orvanta
