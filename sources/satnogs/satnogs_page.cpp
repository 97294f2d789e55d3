/*
 * Reads one page of the SatNOGS DB API. JsonReader walks the text once with a cursor, keeping only
 * the "frame", "timestamp" and "observer" strings of each item and the "next" of a wrapping
 * object, and passing over every other value. A parse error records only the first failure, with
 * its 1-based byte position, and makes every caller return false. ReadSatnogsPage then turns each
 * item with a valid time and hex into a SatnogsFrame and counts the rest.
 */
#include "sources/satnogs/satnogs_page.h"

#include <limits>
#include <optional>
#include <utility>

#include "core/byte_codecs.h"
#include "sources/satnogs/satnogs_line.h"

namespace orvanta {

namespace {

// A small JSON reader: what a page holds, no more. Numbers, booleans and nulls are passed
// over; strings are kept with their escapes resolved (as UTF-8).
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Each field is set only when the item held it as a string.
    struct Item {
        std::optional<std::string> frame, timestamp, observer;
    };

    // A page: an array of items, or an object whose "results" is one (and "next" a URL).
    bool Page(std::vector<Item>& items, std::string& next) {
        Blanks();
        // A bare array is the whole page. An object may hold "results" and "next" in any order,
        // and its other keys are skipped.
        if (Peek() == '[') {
            if (!Items(items)) {
                return false;
            }
        } else if (Peek() == '{') {
            bool results = false;
            if (!Object([&](const std::string& key) {
                    if (key == "results") {
                        results = true;
                        // A second "results" key appends its items after those of the first.
                        return Items(items);
                    }
                    if (key == "next") {
                        std::optional<std::string> value;
                        if (!StringOrSkip(value)) {
                            return false;
                        }
                        // A "next" that is not a string, such as null, leaves `next` empty; of
                        // several, the last one counts.
                        next = value.value_or(std::string());
                        return true;
                    }
                    return Skip(0);
                })) {
                return false;
            }
            if (!results) {
                return Fail("no \"results\" list");
            }
        } else {
            return Fail("no list of frames");
        }
        Blanks();
        // Only blanks may follow the value.
        return at_ == text_.size() || Fail("text after the end");
    }

    std::string error;

  private:
    static constexpr int kDepthLimit = 64;

    // '\0' past the end matches no token, so a cut text fails at the next expected character.
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool Fail(std::string_view why) {
        // Only the first failure is kept; the outer callers that fail in turn do not overwrite it.
        if (error.empty()) {
            error = std::string(why) + " (at byte " + std::to_string(at_ + 1) + ")";
        }
        return false;
    }
    bool Expect(char c) {
        Blanks();
        if (Peek() != c) {
            return Fail(std::string("\"") + c + "\" expected");
        }
        ++at_;
        return true;
    }

    bool Items(std::vector<Item>& items) {
        if (!Expect('[')) {
            return false;
        }
        Blanks();
        // "[]" is an empty page, not an error.
        if (Peek() == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            Blanks();
            Item item;
            // An element that is not an object is skipped but still added as an empty Item, which
            // ReadSatnogsPage then counts as passed over.
            if (Peek() == '{') {
                if (!Object([&](const std::string& key) {
                        if (key == "frame") {
                            return StringOrSkip(item.frame);
                        }
                        if (key == "timestamp") {
                            return StringOrSkip(item.timestamp);
                        }
                        if (key == "observer") {
                            return StringOrSkip(item.observer);
                        }
                        // Other keys' values are skipped at depth 1, counting the item's own
                        // level.
                        return Skip(1);
                    })) {
                    return false;
                }
            } else if (!Skip(1)) {
                return false;
            }
            items.push_back(std::move(item));
            Blanks();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            // Without a comma the array must close here. A trailing comma fails as "a value
            // expected" when Skip meets the "]".
            return Expect(']');
        }
    }

    template <typename OnKey>
    bool Object(OnKey onKey) {
        if (!Expect('{')) {
            return false;
        }
        Blanks();
        if (Peek() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            Blanks();
            std::string key;
            if (!String(key) || !Expect(':')) {
                return false;
            }
            Blanks();
            if (!onKey(key)) {
                return false;
            }
            Blanks();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            return Expect('}');
        }
    }

    // A string value into `value`; any other value leaves it unset.
    bool StringOrSkip(std::optional<std::string>& value) {
        Blanks();
        if (Peek() == '"') {
            std::string text;
            if (!String(text)) {
                return false;
            }
            value = std::move(text);
            return true;
        }
        value.reset();
        return Skip(1);
    }

    // Writes one code point as UTF-8: U+00E9 gives C3 A9. Codes come from Hex4 or a surrogate
    // pair, so they stay at or below U+10FFFF.
    static void AppendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    bool Hex4(std::uint32_t& code) {
        if (at_ + 4 > text_.size()) {
            return Fail("a cut \\u escape");
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigitValue(text_[at_++]);
            if (digit < 0) {
                return Fail("a bad \\u escape");
            }
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool String(std::string& out) {
        if (!Expect('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            // Other bytes, UTF-8 included, are copied as they stand; only control characters below
            // 0x20 are refused.
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return Fail("a control character in a string");
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_ >= text_.size()) {
                // A backslash at the very end leaves the loop and fails as a string without its
                // end.
                break;
            }
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(e);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!Hex4(code)) {
                        return false;
                    }
                    if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        std::uint32_t low = 0;
                        if (!Hex4(low)) {
                            return false;
                        }
                        code = low >= 0xDC00 && low < 0xE000
                                   ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)
                                   : 0xFFFD;
                    } else if (code >= 0xD800 && code < 0xE000) {
                        // A lone surrogate of either half becomes U+FFFD.
                        code = 0xFFFD;
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    return Fail("a bad escape");
            }
        }
        return Fail("a string without its end");
    }

    // Passes over one value of any kind.
    bool Skip(int depth) {
        // Bounds the recursion: nesting deeper than 64 levels fails.
        if (depth > kDepthLimit) {
            return Fail("values nested too deeply");
        }
        Blanks();
        const char c = Peek();
        if (c == '"') {
            std::string ignored;
            return String(ignored);
        }
        if (c == '{') {
            return Object([&](const std::string&) { return Skip(depth + 1); });
        }
        if (c == '[') {
            ++at_;
            Blanks();
            if (Peek() == ']') {
                ++at_;
                return true;
            }
            for (;;) {
                if (!Skip(depth + 1)) {
                    return false;
                }
                Blanks();
                if (Peek() == ',') {
                    ++at_;
                    continue;
                }
                return Expect(']');
            }
        }
        // Literals match by prefix only; the next Expect catches any letters that follow.
        for (const std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return true;
            }
        }
        // Any run of these characters counts as a number, without checking its form; an empty run
        // means no value starts here.
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               std::string_view("0123456789+-.eE").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        return at_ > start || Fail("a value expected");
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// "8682" gives {0x86, 0x82}; empty, odd-length or non-hex text gives none.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

// An item's time. Frames are ordered and filtered by nanoseconds since 1970 in 64 bits, which
// reach from 1677 to 2262: a time outside is none.
std::optional<ReceiveTime> PageTime(std::string_view text) {
    // 9223372036854775807 / 10^9 is 9223372036; one second less, 9223372035, leaves room for a
    // fraction, since 9223372035 s plus 999999999 ns still fits in 64 bits. The lower bound
    // mirrors it.
    constexpr std::int64_t kLastSecond =
        std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    std::optional<ReceiveTime> time = ParseSatnogsTime(text);
    if (time && (time->seconds > kLastSecond || time->seconds < -kLastSecond)) {
        return std::nullopt;
    }
    return time;
}

}  // namespace

bool ReadSatnogsPage(std::string_view text, std::vector<SatnogsFrame>& frames, std::string& next,
                     std::size_t& passedOver, std::string& error) {
    JsonReader reader(text);
    std::vector<JsonReader::Item> items;
    // On failure, `next` may already hold a value read before the error.
    if (!reader.Page(items, next)) {
        error = "not JSON of a list of frames: " + reader.error;
        return false;
    }
    // Items missing a time or a frame, or whose text fails, are only counted. `frames` and
    // `passedOver` are added to, never cleared.
    for (const JsonReader::Item& item : items) {
        const std::optional<ReceiveTime> time =
            item.timestamp ? PageTime(*item.timestamp) : std::nullopt;
        std::optional<std::vector<std::uint8_t>> bytes =
            item.frame ? HexBytes(*item.frame) : std::nullopt;
        if (!time || !bytes) {
            ++passedOver;
            continue;
        }
        SatnogsFrame frame;
        frame.rxUnixNs = time->Nanoseconds();
        frame.fractionDigits = time->fractionDigits;
        frame.bytes = std::move(*bytes);
        // An observer that was absent or not a string becomes empty.
        frame.observer = item.observer.value_or(std::string());
        frames.push_back(std::move(frame));
    }
    return true;
}

}  // namespace orvanta
