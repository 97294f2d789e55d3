#include "sources/capture_log/dump_line.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/byte_codecs.h"
#include "sources/capture_log/line_search.h"

#if defined(ORVANTA_LINE_SEARCH_SSE2)
#include <tmmintrin.h>
#endif

namespace orvanta {

#if defined(ORVANTA_LINE_SEARCH_SSE2)

namespace detail {

namespace {

bool CpuShuffles() {
#if defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
#else
    return false;
#endif
}

}  // namespace

const bool kCpuShuffles = CpuShuffles();

#if defined(__GNUC__)
#define ORVANTA_SHUFFLES_FN __attribute__((target("ssse3")))
#define ORVANTA_INLINED inline __attribute__((always_inline))
#else
#define ORVANTA_SHUFFLES_FN
#define ORVANTA_INLINED inline
#endif

namespace {

// Classes the 48 characters at t as ParsePairsShuffled wants them and gathers the bytes of the
// sixteen tokens into `bytes`. Returns the characters that are not what their place wants
// (bit k for character k; character 47, which ends the tokens, is never one): the bytes are
// those of the tokens before the first of them.
ORVANTA_SHUFFLES_FN ORVANTA_INLINED std::uint64_t ClassAndGather(const char* t, __m128i& bytes) {
    // Every character is classed by two table look-ups, one for each half of its code: a
    // class bit survives only where both halves allow it. Digits '0' to '9' are 0x30 to 0x39,
    // letters 'A' to 'F' and 'a' to 'f' 0x41 to 0x46 and 0x61 to 0x66, the blank 0x20.
    constexpr char kDigit = 1;
    constexpr char kLetter = 2;
    constexpr char kBlank = 4;
    const __m128i byHigh =
        _mm_setr_epi8(0, 0, kBlank, kDigit, kLetter, 0, kLetter, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i byLow = _mm_setr_epi8(kDigit | kBlank, kDigit | kLetter, kDigit | kLetter,
                                        kDigit | kLetter, kDigit | kLetter, kDigit | kLetter,
                                        kDigit | kLetter, kDigit, kDigit, kDigit, 0, 0, 0, 0, 0, 0);
    // A digit's value is the low half of its code; a letter's is 9 more.
    const __m128i addByHigh = _mm_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The classes each character may have: a hex digit at 3j and 3j+1, a blank at 3j+2.
    constexpr char kHex = kDigit | kLetter;
    const __m128i wanted[3] = {
        _mm_setr_epi8(kHex, kHex, kBlank, kHex, kHex, kBlank, kHex, kHex, kBlank, kHex, kHex,
                      kBlank, kHex, kHex, kBlank, kHex),
        _mm_setr_epi8(kHex, kBlank, kHex, kHex, kBlank, kHex, kHex, kBlank, kHex, kHex, kBlank,
                      kHex, kHex, kBlank, kHex, kHex),
        // Character 47 ends the tokens: anything may stand there.
        _mm_setr_epi8(kBlank, kHex, kHex, kBlank, kHex, kHex, kBlank, kHex, kHex, kBlank, kHex,
                      kHex, kBlank, kHex, kHex, -1),
    };
    const __m128i lowHalf = _mm_set1_epi8(0x0F);
    __m128i nibbles[3];
    std::uint64_t misfits = 0;
    for (int i = 0; i < 3; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * i));
        const __m128i low = _mm_and_si128(v, lowHalf);
        // Codes from 0x80 have a high half of 8 or more, which no table gives a class.
        const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), lowHalf);
        const __m128i classes =
            _mm_and_si128(_mm_shuffle_epi8(byHigh, high), _mm_shuffle_epi8(byLow, low));
        __m128i fits = _mm_and_si128(classes, wanted[i]);
        if (i == 2) {
            // Character 47 ends the tokens: whatever it is, it fits.
            fits =
                _mm_or_si128(fits, _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
        }
        misfits |= static_cast<std::uint64_t>(static_cast<unsigned>(
                       _mm_movemask_epi8(_mm_cmpeq_epi8(fits, _mm_setzero_si128()))))
                   << (16 * i);
        nibbles[i] = _mm_add_epi8(low, _mm_shuffle_epi8(addByHigh, high));
    }
    // Token j's first digit is character 3j, its second 3j+1: taken from the three registers
    // of sixteen characters each (-1 picks nothing).
    const __m128i first = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(nibbles[0], _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1,
                                                                -1, -1, -1, -1, -1, -1)),
                     _mm_shuffle_epi8(nibbles[1], _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11,
                                                                14, -1, -1, -1, -1, -1))),
        _mm_shuffle_epi8(nibbles[2], _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4,
                                                   7, 10, 13)));
    const __m128i second = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(nibbles[0], _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1,
                                                                -1, -1, -1, -1, -1, -1)),
                     _mm_shuffle_epi8(nibbles[1], _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12,
                                                                15, -1, -1, -1, -1, -1))),
        _mm_shuffle_epi8(nibbles[2], _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5,
                                                   8, 11, 14)));
    // Values below 16: shifted in 16-bit lanes, no bit crosses into the next byte.
    bytes = _mm_or_si128(_mm_slli_epi16(first, 4), second);
    return misfits;
}

}  // namespace

ORVANTA_SHUFFLES_FN bool ParsePairsShuffled(const char* t, std::uint8_t* bytes) {
    __m128i parsed;
    if (ClassAndGather(t, parsed) != 0) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), parsed);
    return true;
}

ORVANTA_SHUFFLES_FN const char* ShortDumpLineShuffled(const char* p, const char* end, int& base,
                                                      std::uint8_t* bytes, int& count) {
    const int offset = CommonDumpOffset(p, end);
    if (offset < 0) {
        return nullptr;
    }
    const char* const t = p + 6;
    __m128i parsed;
    const std::uint64_t misfits = ClassAndGather(t, parsed);
    // The first character out of place ends the line where a blank would follow a token.
    const int at = misfits != 0 ? std::countr_zero(misfits) : 48;
    const char* const lf = at < 47 && at % 3 == 2 ? LineFeedAt(t + at) : nullptr;
    if (lf == nullptr) {
        return nullptr;
    }
    base = offset;
    count = (at + 1) / 3;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), parsed);
    return lf;
}

}  // namespace detail

#endif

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
