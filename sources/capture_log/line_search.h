// The searches the capture log reader runs over its buffer: line feeds and blanks, the length
// keyword and the asterisk run of a closing line. Inline: they run for every line read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvanta {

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

// The first keyword that starts in [begin, end), or end. Found through its "p", which neither
// dump lines nor timestamp lines hold, so the search seldom stops.
inline const char* FindKeyword(const char* begin, const char* end) {
    const char* from = begin;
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

}  // namespace orvanta
