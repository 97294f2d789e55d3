// The hex dump lines of a capture log ("0010: " and sixteen tokens of two hex digits): each
// stores its bytes in the reader's frame buffer from the offset it starts with and marks them
// as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/byte_codecs.h"
#include "sources/capture_log/capture_log_reader.h"

namespace orvanta {

// A line that starts with "00": token 0 is the offset with every ":" removed, tokens 1 to 16
// are the bytes. A byte lands where its place lies inside the buffer and its token reads 0 to
// 255; other tokens and places are passed over.
void StoreDumpLine(ReaderState& state, std::string_view line);

namespace detail {

// Stores the tokens after the offset of a dump line at once when they are what the receiving
// chain prints: sixteen tokens of two hex digits, one blank apart, the last one ending the
// line (a CR allowed) or followed by a blank. Every token is then the usual token of the
// token loop in StoreDumpLine, with the same value. False (nothing stored) for other tokens.
inline bool StoreSixteenPairs(ReaderState& state, const char* tokens, std::size_t size,
                              std::int64_t base) {
    constexpr std::size_t kPairsEnd = 16 * 3 - 1;
    if (size < kPairsEnd) {
        return false;
    }
    if (size != kPairsEnd && tokens[kPairsEnd] != ' ' &&
        !(tokens[kPairsEnd] == '\r' && size == kPairsEnd + 1)) {
        return false;
    }
    int invalid = 0;
    for (std::size_t j = 0; j < 16; ++j) {
        invalid |= HexDigitValue(tokens[3 * j]) | HexDigitValue(tokens[3 * j + 1]);
    }
    for (std::size_t j = 0; j < 15; ++j) {
        invalid |= tokens[3 * j + 2] == ' ' ? 0 : -1;
    }
    if (invalid < 0) {
        return false;
    }
    const auto byteAt = [tokens](std::size_t j) {
        return static_cast<std::uint8_t>(HexDigitValue(tokens[3 * j]) * 16 +
                                         HexDigitValue(tokens[3 * j + 1]));
    };
    if (base >= 0 && base + 16 <= kFrameBufferSize) {
        std::uint8_t* to = state.FrameBuffer.data() + base;
        for (std::size_t j = 0; j < 16; ++j) {
            to[j] = byteAt(j);
        }
        std::memset(state.Written.data() + base, 1, 16);
        return true;
    }
    for (std::size_t j = 0; j < 16; ++j) {
        const std::int64_t at = base + static_cast<std::int64_t>(j);
        if (at >= 0 && at < kFrameBufferSize) {
            state.FrameBuffer[static_cast<std::size_t>(at)] = byteAt(j);
            state.Written[static_cast<std::size_t>(at)] = 1;
        }
    }
    return true;
}

}  // namespace detail

// A dump line exactly as the receiving chain prints it ("0010: ", sixteen two-digit tokens, a
// CR allowed before the line feed), stored at once from p. Returns the line feed that ends it,
// or nullptr (nothing stored) for any other line. Such a line holds neither the length keyword
// nor an asterisk, so the line tests would only have passed it to StoreDumpLine, which stores
// the same; it also counts as a dump line since the last frame.
// Inline: it runs for every line of a capture log.
inline const char* StoreCommonDumpLine(ReaderState& state, const char* p, const char* end) {
    constexpr std::ptrdiff_t kLength = 6 + 16 * 3 - 1;  // without CR and line feed
    if (end - p <= kLength + 1 || p[0] != '0' || p[1] != '0' || p[4] != ':' || p[5] != ' ') {
        return nullptr;
    }
    const char* lf = p + kLength;
    if (*lf == '\r' && lf[1] == '\n') {
        ++lf;
    } else if (*lf != '\n') {
        return nullptr;
    }
    const int high = HexDigitValue(p[2]);
    const int low = HexDigitValue(p[3]);
    if ((high | low) < 0 ||
        !detail::StoreSixteenPairs(state, p + 6, static_cast<std::size_t>(lf - p - 6),
                                   high * 16 + low)) {
        return nullptr;
    }
    state.DumpSinceFrame = true;
    return lf;
}

}  // namespace orvanta
