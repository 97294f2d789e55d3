// The searches the capture log reader runs over its buffer: line feeds and blanks, the length
// keyword and the asterisk run of a closing line. Inline: they run for every line read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if (defined(__SSE2__) && defined(__x86_64__)) || defined(_M_X64)
#include <emmintrin.h>
#define ORVANTA_LINE_SEARCH_SSE2 1
#endif

namespace orvanta {

// Asks for the bytes a little ahead of the line at p to be brought into the cache, once for
// every line: the memory of a mapped log is not read ahead as a copy of it would be.
inline void PrefetchAhead(const char* p) {
    constexpr std::ptrdiff_t kAhead = 1024;
#if defined(__GNUC__)
    __builtin_prefetch(p + kAhead);
#elif defined(ORVANTA_LINE_SEARCH_SSE2)
    _mm_prefetch(p + kAhead, _MM_HINT_T0);
#else
    (void)p;
#endif
}

inline constexpr std::string_view kLengthKeyword = "pdu_length";
// A closing line holds this many asterisks in a row.
inline constexpr std::size_t kClosingRun = 33;

// The first `c` in [p, end), or end. Looks at eight characters at a time (on little-endian
// machines), which beats a library call on the short lines of a capture log.
inline const char* FindInLine(const char* p, const char* end, char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    if constexpr (std::endian::native != std::endian::little) {
        const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
        return hit != nullptr ? static_cast<const char*>(hit) : end;
    }
    while (end - p >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t x = word ^ pattern;
        // A high bit for every zero byte of x; borrows only mark bytes above the first one.
        const std::uint64_t zeros = (x - kOnes) & ~x & kHighs;
        if (zeros != 0) {
            return p + std::countr_zero(zeros) / 8;
        }
        p += 8;
    }
    while (p < end && *p != c) {
        ++p;
    }
    return p;
}

// A length line holds "pdu_length" (older receiving chains) or "pdu length" (newer ones);
// both are as wide, so the number starts at character 14 in either.
// Whether one of the two keywords starts at p (p < end).
inline bool KeywordAt(const char* p, const char* end) {
    return static_cast<std::size_t>(end - p) >= kLengthKeyword.size() && p[0] == 'p' &&
           p[1] == 'd' && p[2] == 'u' && (p[3] == '_' || p[3] == ' ') &&
           std::memcmp(p + 4, "length", 6) == 0;
}

// What FindLineEnd saw before the line feed: an asterisk (only a line with one can hold the
// asterisk run, which is then looked for), the length keyword.
inline constexpr unsigned kStarMark = 1;
inline constexpr unsigned kKeywordMark = 2;

// The line feed that ends the line starting at p, or end when none comes. Adds to `marks`
// what came before it (see kStarMark). The keyword is tested at every "p" of the line as it
// passes: the keyword holds no line feed, so one that starts in the line lies in it. Looks at
// sixteen characters at a time with SSE2, else at one.
inline const char* FindLineEnd(const char* p, const char* end, unsigned& marks) {
#if defined(ORVANTA_LINE_SEARCH_SSE2)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i star = _mm_set1_epi8('*');
    const __m128i letterP = _mm_set1_epi8('p');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned feeds =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)));
        unsigned stars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, star)));
        unsigned pees = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, letterP)));
        const int at = feeds != 0 ? std::countr_zero(feeds) : 16;
        if (feeds != 0) {
            const unsigned before = (1u << at) - 1;
            stars &= before;
            pees &= before;
        }
        marks |= stars != 0 ? kStarMark : 0u;
        for (; pees != 0 && (marks & kKeywordMark) == 0; pees &= pees - 1) {
            marks |= KeywordAt(p + std::countr_zero(pees), end) ? kKeywordMark : 0u;
        }
        if (feeds != 0) {
            return p + at;
        }
        p += 16;
    }
#endif
    for (; p < end && *p != '\n'; ++p) {
        marks |= (*p == '*' ? kStarMark : 0u) | (KeywordAt(p, end) ? kKeywordMark : 0u);
    }
    return p;
}

// The first keyword that starts in [begin, end), or end. Found through its "p", which neither
// dump lines nor timestamp lines hold, so the search seldom stops.
inline const char* FindKeyword(const char* begin, const char* end) {
    const char* from = begin;
#if defined(ORVANTA_LINE_SEARCH_SSE2)
    // Sixteen characters at a time: a library call costs more than the short lines it looks at.
    const __m128i letterP = _mm_set1_epi8('p');
    while (end - from >= 16) {
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), letterP)));
        while (hits != 0) {
            const char* start = from + std::countr_zero(hits);
            if (KeywordAt(start, end)) {
                return start;
            }
            hits &= hits - 1;
        }
        from += 16;
    }
#endif
    while (from < end) {
        const void* hit = std::memchr(from, 'p', static_cast<std::size_t>(end - from));
        if (hit == nullptr) {
            break;
        }
        const char* start = static_cast<const char*>(hit);
        if (KeywordAt(start, end)) {
            return start;
        }
        from = start + 1;
    }
    return end;
}

inline bool ContainsKeyword(std::string_view text) {
    return FindKeyword(text.data(), text.data() + text.size()) != text.data() + text.size();
}

// True when [begin, end) holds kClosingRun asterisks in a row.
inline bool HasAsteriskRun(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end) {
        const char* star = static_cast<const char*>(std::memchr(p, '*', end - p));
        if (star == nullptr) {
            return false;
        }
        const char* q = star;
        constexpr std::uint64_t kStars = 0x2a2a2a2a2a2a2a2a;
        std::uint64_t word = kStars;
        while (end - q >= 8 && (std::memcpy(&word, q, 8), word == kStars)) {
            q += 8;
        }
        while (q < end && *q == '*') {
            ++q;
        }
        if (static_cast<std::size_t>(q - star) >= kClosingRun) {
            return true;
        }
        p = q;
    }
    return false;
}

// What the line tests need of the line [p, lf) that FindLineEnd found with `marks`: its bounded
// prefix, whether the keyword or the asterisk run occurs anywhere in it, and
// whether any test can pass at all (the other lines are passed over at once).
struct LineTests {
    std::string_view prefix;
    bool hasKeyword = false;
    bool hasClosing = false;
    bool any = false;
};

inline LineTests LineTestsOf(const char* p, const char* lf, unsigned marks,
                             std::size_t prefixLimit) {
    LineTests tests;
    const std::size_t length = static_cast<std::size_t>(lf - p);
    tests.prefix = std::string_view(p, length < prefixLimit ? length : prefixLimit);
    tests.hasKeyword = (marks & kKeywordMark) != 0;
    if ((marks & kStarMark) != 0) {
        tests.hasClosing = HasAsteriskRun(p, lf);
    }
    tests.any =
        tests.hasKeyword || tests.hasClosing || (length >= 2 && (p[0] == '0' || p[0] == '2'));
    return tests;
}

// A closing line exactly as the receiving chain prints it at p (p <= end): forty asterisks,
// a CR allowed before the line feed. Returns the line feed that ends it, or nullptr for any
// other line. Such a line holds the asterisk run and not the length keyword; its prefix is
// the whole line.
inline const char* CommonClosingLineEnd(const char* p, const char* end) {
    constexpr std::ptrdiff_t kStars = 40;
    if (end - p <= kStars + 1 || *p != '*') {
        return nullptr;
    }
    constexpr std::uint64_t kEightStars = 0x2a2a2a2a2a2a2a2a;
    std::uint64_t words[kStars / 8];
    std::memcpy(words, p, sizeof words);
    std::uint64_t differ = 0;
    for (const std::uint64_t word : words) {
        differ |= word ^ kEightStars;
    }
    const char* lf = p + kStars;
    if (*lf == '\r' && lf[1] == '\n') {
        ++lf;
    }
    return differ == 0 && *lf == '\n' ? lf : nullptr;
}

}  // namespace orvanta
