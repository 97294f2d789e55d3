#include "core/capture_log_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/value_format.h"

namespace orvanta {

namespace {

constexpr std::string_view kLengthKeyword = "pdu_length";
constexpr std::size_t kClosingRun = 33;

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
const char* FindKeyword(const char* begin, const char* end) {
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

bool ContainsKeyword(std::string_view text) {
    return FindKeyword(text.data(), text.data() + text.size()) != text.data() + text.size();
}

// True when [begin, end) holds kClosingRun asterisks in a row.
bool HasAsteriskRun(const char* begin, const char* end) {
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

std::size_t LeadingAsterisks(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == '*') {
        ++n;
    }
    return n;
}

std::size_t TrailingAsterisks(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == '*') {
        ++n;
    }
    return n;
}

// A line too long for the buffer, collected piece by piece: its bounded prefix, and whether
// the keyword or the asterisk run occurs anywhere in it.
struct LongLine {
    bool active = false;
    std::string prefix;
    bool hasKeyword = false;
    bool hasClosing = false;
    std::string tail;  // last characters, to find a keyword split between pieces
    std::size_t starRun = 0;

    void Feed(std::string_view piece) {
        active = true;
        if (prefix.size() < CaptureLogReader::kLinePrefixLimit) {
            prefix.append(piece.substr(0, CaptureLogReader::kLinePrefixLimit - prefix.size()));
        }
        if (!hasKeyword) {
            std::string joined = tail;
            joined.append(piece.substr(0, kLengthKeyword.size() - 1));
            hasKeyword = ContainsKeyword(joined) || ContainsKeyword(piece);
            tail.append(piece.substr(piece.size() - std::min(piece.size(), kLengthKeyword.size())));
            if (tail.size() > kLengthKeyword.size() - 1) {
                tail.erase(0, tail.size() - (kLengthKeyword.size() - 1));
            }
        }
        if (!hasClosing) {
            const std::size_t lead = LeadingAsterisks(piece);
            if (lead == piece.size()) {
                starRun += lead;
                hasClosing = starRun >= kClosingRun;
            } else {
                hasClosing = starRun + lead >= kClosingRun ||
                             HasAsteriskRun(piece.data(), piece.data() + piece.size());
                starRun = TrailingAsterisks(piece);
            }
        }
    }
    void Reset() { *this = LongLine{}; }
};

}  // namespace

void AppendFrameHexText(std::string& out, const FrameBytes& buffer, std::int32_t length) {
    const std::int32_t n = std::min<std::int32_t>(length, kFrameBufferSize);
    if (n <= 0) {
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(n) * 3);
    char* p = out.data() + start;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::uint8_t b = buffer[static_cast<std::size_t>(j)];
        *p++ = kHexDigits[b >> 4];
        *p++ = kHexDigits[b & 15];
        *p++ = ' ';
    }
}

std::string FrameContext::FrameHexText() const {
    std::string out;
    AppendFrameHexText(out);
    return out;
}

void FrameContext::AppendFrameHexText(std::string& out) const {
    orvanta::AppendFrameHexText(out, FrameBuffer, PduLength);
}

void CaptureLogReader::LengthLine(std::string_view line) {
    // The number always starts at character 14: blanks, a sign, digits, a fraction.
    if (line.size() < 14) {
        state_.PduLength = 0;
        return;
    }
    std::string_view rest = line.substr(13);
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    std::int32_t integer = 0;  // the digits so far, while there are at most nine
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        if (digits < 9) {
            integer = integer * 10 + (rest[i] - '0');
        }
        ++i;
        ++digits;
    }
    if (digits > 0 && digits <= 9 && (i == rest.size() || rest[i] != '.')) {
        // A whole number, as the receiving chain prints it: exact without a conversion.
        const std::int32_t value = negative ? -integer : integer;
        if (value >= std::numeric_limits<std::int16_t>::min() &&
            value <= std::numeric_limits<std::int16_t>::max()) {
            state_.PduLength = static_cast<std::int16_t>(value);
        }
        return;
    }
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    double value = 0;
    if (digits > 0) {
        const auto [ptr, ec] =
            std::from_chars(rest.data() + start, rest.data() + i, value, std::chars_format::fixed);
        if (ec == std::errc::result_out_of_range) {
            // Too large for a double: far outside 16 bits, so the old length stays. Too small
            // (no digit but 0 before the fraction, e.g. 0.000...1): the number rounds to 0.
            const std::string_view whole = rest.substr(start, i - start);
            if (whole.substr(0, whole.find('.')).find_first_not_of('0') != std::string_view::npos) {
                return;
            }
            value = 0;
        } else if (ec != std::errc{}) {
            value = 0;
        }
    }
    if (negative) {
        value = -value;
    }
    const double rounded = RoundHalfEven(value);
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max()) {
        return;
    }
    state_.PduLength = static_cast<std::int16_t>(rounded);
}

namespace {

// Stores the tokens after the offset of a dump line at once when they are what the receiving
// chain prints: sixteen tokens of two hex digits, one blank apart, the last one ending the
// line (a CR allowed) or followed by a blank. Every token is then the usual token of the
// token loop in DumpLine, with the same value. False (nothing stored) for other tokens.
bool StoreSixteenPairs(ReaderState& state, const char* tokens, std::size_t size,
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

// A dump line exactly as the receiving chain prints it ("0010: ", sixteen two-digit tokens,
// a CR allowed before the line feed), stored at once. Returns the line feed that ends it, or
// nullptr (nothing stored) for any other line. Such a line holds neither the keyword nor an
// asterisk, so the line tests would only have passed it to DumpLine, which stores the same.
const char* StoreCommonDumpLine(ReaderState& state, const char* p, const char* end) {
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
        !StoreSixteenPairs(state, p + 6, static_cast<std::size_t>(lf - p - 6), high * 16 + low)) {
        return nullptr;
    }
    state.DumpSinceFrame = true;
    return lf;
}

}  // namespace

void CaptureLogReader::DumpLine(std::string_view line) {
    // Token 0 is the offset with every ":" removed; tokens 1 to 16 are the bytes.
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
    if (StoreSixteenPairs(state_, text + pos, size - pos, base)) {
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
            state_.FrameBuffer[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
            state_.Written[static_cast<std::size_t>(at)] = 1;
        }
        if (next == std::string_view::npos) {
            return;
        }
        pos = next;
    }
}

void CaptureLogReader::ProcessLine(std::string_view prefix, bool hasPduLength, bool hasClosing,
                                   FrameHandler& handler) {
    if (hasPduLength) {
        LengthLine(prefix);
    }
    // A receive time of the years 2000 to 2099: "20", a digit, and ":" at character 14.
    if (prefix.size() >= 14 && prefix[0] == '2' && prefix[1] == '0' && prefix[2] >= '0' &&
        prefix[2] <= '9' && prefix[13] == ':') {
        state_.RxTimeLine.assign(prefix);
        state_.RxTimeSinceFrame = true;
    } else if (prefix.size() >= 2 && prefix[0] == '0' && prefix[1] == '0') {
        DumpLine(prefix);
        state_.DumpSinceFrame = true;
    }
    if (hasClosing && state_.DumpSinceFrame) {
        CloseFrame(handler);
    }
}

void CaptureLogReader::CloseFrame(FrameHandler& handler) {
    const std::int32_t length = state_.PduLength;
    const bool complete = length <= 0 || (length <= kFrameBufferSize &&
                                          std::memchr(state_.Written.data(), 0,
                                                      static_cast<std::size_t>(length)) == nullptr);
    const bool rxTimeSinceFrame = state_.RxTimeSinceFrame;
    state_.DumpSinceFrame = false;
    state_.RxTimeSinceFrame = false;
    state_.Written.fill(0);
    const FrameContext context{state_.FrameBuffer, state_.PduLength, state_.RxTimeLine, complete,
                               rxTimeSinceFrame};
    handler.OnFrame(context);
}

CaptureLogReader::StreamResult CaptureLogReader::Stream(const Source& source, FrameHandler& handler,
                                                        const ReadOptions& options,
                                                        std::uint64_t totalBytes) {
    StreamResult result;
    const std::size_t chunk = options.chunkSize != 0 ? options.chunkSize : kChunkSize;
    buffer_.resize(chunk * 2);
    std::size_t filled = 0;  // bytes of an unfinished line kept at the buffer's start
    LongLine longLine;

    auto finishLine = [&](std::string_view line) {
        const std::string_view prefix = line.substr(0, kLinePrefixLimit);
        ProcessLine(prefix, ContainsKeyword(line),
                    HasAsteriskRun(line.data(), line.data() + line.size()), handler);
    };

    for (;;) {
        if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        const long got = source(buffer_.data() + filled, chunk);
        if (got < 0) {
            result.readError = true;
            return result;
        }
        result.bytes += static_cast<std::uint64_t>(got);
        const bool atEnd = got == 0;
        const char* data = buffer_.data();
        const char* dataEnd = data + filled + static_cast<std::size_t>(got);
        const char* p = data;

        if (longLine.active) {
            const char* lf = static_cast<const char*>(
                std::memchr(p, '\n', static_cast<std::size_t>(dataEnd - p)));
            const char* pieceEnd = lf != nullptr ? lf : dataEnd;
            longLine.Feed(std::string_view(p, static_cast<std::size_t>(pieceEnd - p)));
            if (lf == nullptr && !atEnd) {
                filled = 0;
                if (options.progress) {
                    options.progress(result.bytes, totalBytes);
                }
                continue;
            }
            if (lf != nullptr) {
                ++result.lineFeeds;
            }
            ProcessLine(longLine.prefix, longLine.hasKeyword, longLine.hasClosing, handler);
            longLine.Reset();
            p = lf != nullptr ? lf + 1 : dataEnd;
        }

        // Whole lines inside the buffer. The next keyword and the next asterisk are looked up
        // once for many lines, so lines without them cost only the line-feed search.
        const char* nextKeyword = nullptr;
        const char* nextStar = nullptr;
        for (;;) {
            if (const char* end = StoreCommonDumpLine(state_, p, dataEnd)) {
                ++result.lineFeeds;
                p = end + 1;
                continue;
            }
            const char* lf = FindInLine(p, dataEnd, '\n');
            if (lf == dataEnd) {
                break;
            }
            ++result.lineFeeds;
            if (nextKeyword == nullptr || nextKeyword < p) {
                nextKeyword = FindKeyword(p, dataEnd);
            }
            if (nextStar == nullptr || nextStar < p) {
                const void* star = std::memchr(p, '*', static_cast<std::size_t>(dataEnd - p));
                nextStar = star != nullptr ? static_cast<const char*>(star) : dataEnd;
            }
            const bool hasKeyword = nextKeyword < lf;
            const bool hasClosing = nextStar < lf && HasAsteriskRun(nextStar, lf);
            const std::size_t length = static_cast<std::size_t>(lf - p);
            const std::string_view prefix(p, std::min(length, kLinePrefixLimit));
            // Lines that can pass no test are passed over at once.
            if (hasKeyword || hasClosing || (length >= 2 && (p[0] == '0' || p[0] == '2'))) {
                ProcessLine(prefix, hasKeyword, hasClosing, handler);
            }
            p = lf + 1;
        }

        const std::size_t left = static_cast<std::size_t>(dataEnd - p);
        if (atEnd) {
            if (left > 0) {
                finishLine(std::string_view(p, left));
            }
            return result;
        }
        if (left > chunk / 2) {
            longLine.Feed(std::string_view(p, left));
            filled = 0;
        } else {
            std::memmove(buffer_.data(), p, left);
            filled = left;
        }
        if (options.progress) {
            options.progress(result.bytes, totalBytes);
        }
    }
}

std::string CaptureLogReader::DebugText(std::uint64_t bytes, std::uint64_t lineFeeds) {
    if (bytes == 0) {
        return "0 | -1";
    }
    return std::to_string(bytes) + " | " + std::to_string(lineFeeds);
}

ReadResult CaptureLogReader::ReadCaptureLog(const std::string& path, FrameHandler& handler,
                                            const ReadOptions& options) {
    ReadResult out;
    std::FILE* file = nullptr;
    std::uint64_t total = 0;
    const bool standardInput = path == kStandardInputName;
    if (standardInput) {
        file = stdin;
    } else {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (ec || !std::filesystem::exists(status)) {
            out.error =
                path + ": " + (ec ? ec.message() : std::string("No such file or directory"));
            return out;
        }
        if (std::filesystem::is_directory(status)) {
            out.error = path + ": is a directory, not a capture log";
            return out;
        }
        file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            out.error = path + ": " + std::generic_category().message(errno);
            return out;
        }
        if (std::filesystem::is_regular_file(status)) {
            total = std::filesystem::file_size(path, ec);
            if (ec) {
                total = 0;
            }
        }
    }
    int readErrno = 0;
    const Source source = [&](char* into, std::size_t capacity) -> long {
        const std::size_t n = std::fread(into, 1, capacity, file);
        if (n < capacity && std::ferror(file)) {
            readErrno = errno;
            return -1;
        }
        return static_cast<long>(n);
    };
    const StreamResult streamed = Stream(source, handler, options, total);
    if (!standardInput) {
        std::fclose(file);
    }
    out.bytes = streamed.bytes;
    out.lastLine = streamed.bytes == 0 ? -1 : static_cast<std::int64_t>(streamed.lineFeeds);
    out.debugText = DebugText(streamed.bytes, streamed.lineFeeds);
    if (streamed.readError) {
        out.error = path + ": read error: " + std::generic_category().message(readErrno);
        return out;
    }
    if (streamed.cancelled) {
        out.cancelled = true;
        out.error = path + ": loading cancelled";
        return out;
    }
    out.ok = true;
    return out;
}

std::string CaptureLogReader::ReadText(std::string_view text, FrameHandler& handler,
                                       std::size_t chunkSize) {
    std::size_t pos = 0;
    const Source source = [&](char* into, std::size_t capacity) -> long {
        const std::size_t n = std::min(capacity, text.size() - pos);
        std::memcpy(into, text.data() + pos, n);
        pos += n;
        return static_cast<long>(n);
    };
    ReadOptions options;
    options.chunkSize = chunkSize;
    const StreamResult streamed = Stream(source, handler, options, text.size());
    return DebugText(streamed.bytes, streamed.lineFeeds);
}

}  // namespace orvanta
