// The hex dump lines of a capture log ("0010: " and sixteen tokens of two hex digits): each
// stores its bytes in the reader's frame buffer from the offset it starts with and marks them
// as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/byte_codecs.h"
#include "sources/capture_log/capture_log_reader.h"
#include "sources/capture_log/line_search.h"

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

namespace detail {

#if defined(ORVANTA_LINE_SEARCH_SSE2)
// Whether this processor shuffles bytes (SSSE3): ParsePairsShuffled may then run. Asked once,
// when the program starts; false before that, which only means the other way is taken.
extern const bool kCpuShuffles;
// ParsePairsAt with byte shuffles: the sixteen bytes go to `bytes` (nothing is written when
// false). Runs only where kCpuShuffles holds.
bool ParsePairsShuffled(const char* t, std::uint8_t* bytes);
// A frame's last dump line as the receiving chain prints it when the frame ends before the
// line is full ("0060: " and one to fifteen two-digit tokens one blank apart, a CR allowed
// before the line feed) at p, taken with byte shuffles: its offset in `base`, the bytes of its
// tokens in `bytes` (sixteen are written), their number in `count`. Returns the line feed that
// ends it, or nullptr for any other line. Runs only where kCpuShuffles holds.
const char* ShortDumpLineShuffled(const char* p, const char* end, int& base, std::uint8_t* bytes,
                                  int& count);
#endif

// ParsePairsAt with SSE2 alone, or one character at a time without it.
template <class Where>
inline bool ParsePairsWide(const char* t, Where&& where) {
#if defined(ORVANTA_LINE_SEARCH_SSE2)
    // Every character at once: its digit value and whether it is a hex digit or a blank.
    __m128i values[3];
    std::uint64_t hex = 0;
    std::uint64_t blanks = 0;
    for (int i = 0; i < 3; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * i));
        const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
        const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        const __m128i isDigit =
            _mm_cmplt_epi8(_mm_xor_si128(digit, bias), _mm_set1_epi8(static_cast<char>(0x80 + 10)));
        const __m128i letter =
            _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        const __m128i isLetter =
            _mm_cmplt_epi8(_mm_xor_si128(letter, bias), _mm_set1_epi8(static_cast<char>(0x80 + 6)));
        values[i] = _mm_or_si128(_mm_and_si128(isDigit, digit),
                                 _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
        hex |= static_cast<std::uint64_t>(
                   static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter))))
               << (16 * i);
        blanks |= static_cast<std::uint64_t>(static_cast<unsigned>(
                      _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))))
                  << (16 * i);
    }
    // Characters 3j and 3j+1 are digits (j < 16), 3j+2 blanks (j < 15).
    constexpr std::uint64_t kDigits = 0x6DB6DB6DB6DBULL;
    constexpr std::uint64_t kBlanks = 0x124924924924ULL;
    if ((hex & kDigits) != kDigits || (blanks & kBlanks) != kBlanks) {
        return false;
    }
    // Character k and the one after it as one byte, for every k; the bytes are those at 3j.
    alignas(16) std::uint8_t pairs[48];
    for (int i = 0; i < 3; ++i) {
        // Digit values are below 16: shifted in 16-bit lanes, no bit crosses into the next byte.
        const __m128i high = _mm_slli_epi16(values[i], 4);
        __m128i low = _mm_srli_si128(values[i], 1);
        if (i < 2) {
            low = _mm_or_si128(low, _mm_slli_si128(values[i + 1], 15));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 16 * i), _mm_or_si128(high, low));
    }
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    for (int j = 0; j < 8; ++j) {
        first |= static_cast<std::uint64_t>(pairs[3 * j]) << (8 * j);
        second |= static_cast<std::uint64_t>(pairs[3 * (j + 8)]) << (8 * j);
    }
    // Built in registers and stored at once: stored piecewise and copied on, the copy's load
    // would stall on the small stores before it.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(where()),
                     _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(first)),
                                        _mm_cvtsi64_si128(static_cast<long long>(second))));
    return true;
#else
    int invalid = 0;
    for (std::size_t j = 0; j < 16; ++j) {
        invalid |= HexDigitValue(t[3 * j]) | HexDigitValue(t[3 * j + 1]);
    }
    for (std::size_t j = 0; j < 15; ++j) {
        invalid |= t[3 * j + 2] == ' ' ? 0 : -1;
    }
    if (invalid < 0) {
        return false;
    }
    std::uint8_t* bytes = where();
    for (std::size_t j = 0; j < 16; ++j) {
        bytes[j] =
            static_cast<std::uint8_t>(HexDigitValue(t[3 * j]) * 16 + HexDigitValue(t[3 * j + 1]));
    }
    return true;
#endif
}

// The sixteen bytes of the tokens at t when they are sixteen pairs of hex digits one blank
// apart (t[47], whatever it is, is not looked at but must be readable), written to where(),
// which is asked only then. False otherwise.
template <class Where>
inline bool ParsePairsAt(const char* t, Where&& where) {
#if defined(ORVANTA_LINE_SEARCH_SSE2)
    if (kCpuShuffles) {
        // A fifth of the instructions: the bytes at every third character are gathered by
        // shuffles instead of one by one. One wide store and one wide load pass them on.
        alignas(16) std::uint8_t bytes[16];
        if (!ParsePairsShuffled(t, bytes)) {
            return false;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(where()),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
        return true;
    }
#endif
    return ParsePairsWide(t, std::forward<Where>(where));
}

}  // namespace detail

// The line length of a dump line as the receiving chain prints it, without CR and line feed.
inline constexpr std::ptrdiff_t kCommonDumpLineLength = 6 + 16 * 3 - 1;

namespace detail {

// The offset of a dump line as the receiving chain prints it ("0010: ", so below 256) at p, or
// -1 for any other line or with fewer than the characters of a full dump line, its CR and its
// line feed before `end`.
inline int CommonDumpOffset(const char* p, const char* end) {
    if (end - p <= kCommonDumpLineLength + 1 || p[0] != '0' || p[1] != '0' || p[4] != ':' ||
        p[5] != ' ') {
        return -1;
    }
    const int high = HexDigitValue(p[2]);
    const int low = HexDigitValue(p[3]);
    return (high | low) < 0 ? -1 : high * 16 + low;
}

// The line feed that ends a line at `at`, a CR allowed before it; nullptr when the line goes on.
inline const char* LineFeedAt(const char* at) {
    if (*at == '\r' && at[1] == '\n') {
        return at + 1;
    }
    return *at == '\n' ? at : nullptr;
}

}  // namespace detail

// A dump line exactly as the receiving chain prints it ("0010: ", sixteen two-digit tokens, a
// CR allowed before the line feed) at p: its sixteen bytes go to destination(offset), an
// std::uint8_t* the call gives for the line's offset (below 256). Returns the line feed that
// ends it, or nullptr (nothing written) for any other line. Such a line holds neither the
// length keyword nor an asterisk, so the line tests would only have passed it to
// StoreDumpLine, which stores the same bytes at the same offset. Inline: it runs for every
// line of a capture log.
template <class Destination>
inline const char* ParseCommonDumpLine(const char* p, const char* end, Destination&& destination) {
    const int base = detail::CommonDumpOffset(p, end);
    const char* const lf = base >= 0 ? detail::LineFeedAt(p + kCommonDumpLineLength) : nullptr;
    if (lf == nullptr || !detail::ParsePairsAt(p + 6, [&] { return destination(base); })) {
        return nullptr;
    }
    return lf;
}

// Stores the bytes of a common dump line (sixteen, or fewer for a short one) at `base` (below
// 256, so they fit the buffer) and counts it as a dump line since the last frame.
inline void StoreCommonDumpBytes(ReaderState& state, std::uint8_t base, const std::uint8_t* bytes,
                                 std::size_t count = 16) {
    if (count == 16) {
        // Most lines: stores of a known width, not library calls.
        std::memcpy(state.FrameBuffer.data() + base, bytes, 16);
        std::memset(state.Written.data() + base, 1, 16);
    } else {
        std::memcpy(state.FrameBuffer.data() + base, bytes, count);
        std::memset(state.Written.data() + base, 1, count);
    }
    state.DumpSinceFrame = true;
}

// A short dump line (see ShortDumpLineShuffled) at p taken at once where the processor
// shuffles bytes; nullptr for any other line, and always where the processor does not (the
// line tests then store it, with the same bytes).
inline const char* ParseShortDumpLine(const char* p, const char* end, int& base,
                                      std::uint8_t* bytes, int& count) {
#if defined(ORVANTA_LINE_SEARCH_SSE2)
    if (detail::kCpuShuffles && end - p > kCommonDumpLineLength + 1 && *p == '0') {
        return detail::ShortDumpLineShuffled(p, end, base, bytes, count);
    }
#else
    (void)p;
    (void)end;
    (void)base;
    (void)bytes;
    (void)count;
#endif
    return nullptr;
}

// A short dump line (see ShortDumpLineShuffled) stored at once where the processor shuffles
// bytes. Returns the line feed that ends it, or nullptr (nothing stored) for any other line,
// and always where the processor does not: the line tests then store it, with the same bytes.
// Such a line holds nothing the other line tests look for.
inline const char* StoreShortDumpLine(ReaderState& state, const char* p, const char* end) {
    int base = 0;
    int count = 0;
    std::uint8_t bytes[16];
    const char* const lf = ParseShortDumpLine(p, end, base, bytes, count);
    if (lf != nullptr) {
        StoreCommonDumpBytes(state, static_cast<std::uint8_t>(base), bytes,
                             static_cast<std::size_t>(count));
    }
    return lf;
}

// A common dump line stored at once. Returns the line feed that ends it, or nullptr (nothing
// stored) for any other line.
inline const char* StoreCommonDumpLine(ReaderState& state, const char* p, const char* end) {
    int base = 0;
    const char* lf = ParseCommonDumpLine(p, end, [&](int offset) {
        base = offset;
        return state.FrameBuffer.data() + offset;
    });
    if (lf != nullptr) {
        std::memset(state.Written.data() + base, 1, 16);
        state.DumpSinceFrame = true;
    }
    return lf;
}

}  // namespace orvanta
