// Byte field codecs: little-endian readers of the frame buffer,
// hexadecimal tokens of dump lines, byte texts, padding and the satellite clock text.
#include "core/byte_codecs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvanta {
namespace {

// The extreme offsets check that a reader which adds its width to the offset fails instead of
// wrapping around. kInt32Min is also the expected result of the hex token "80000000".
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// One tag per reader function, so a single table row can name the reader it calls. Name gives the
// text for the trace, and Read dispatches on the tag.
enum class Reader { U16, S16, U32, S32, S8, Byte };

// Gives the called function's name for SCOPED_TRACE. The switch returns for each of the six
// enumerators, so "?" is reached only for a value outside them.
const char* Name(Reader r) {
    switch (r) {
        case Reader::U16:
            return "ReadU16";
        case Reader::S16:
            return "ReadS16";
        case Reader::U32:
            return "ReadU32";
        case Reader::S32:
            return "ReadS32";
        case Reader::S8:
            return "ReadS8";
        case Reader::Byte:
            return "ReadByte";
    }
    return "?";
}

// Every reader's result widened to 64 bits, so one table holds them all.
std::optional<std::int64_t> Read(Reader r, const FrameBytes& buffer, std::int32_t offset) {
    // The generic parameter lets one lambda accept each reader's own optional type. A failed read
    // stays nullopt rather than turning into 0, so the table can tell a failure from a read of
    // zero. The 64-bit target holds both 4294967295 and -2147483648.
    auto widen = [](auto v) -> std::optional<std::int64_t> {
        if (!v) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(*v);
    };
    switch (r) {
        case Reader::U16:
            return widen(ReadU16(buffer, offset));
        case Reader::S16:
            return widen(ReadS16(buffer, offset));
        case Reader::U32:
            return widen(ReadU32(buffer, offset));
        case Reader::S32:
            return widen(ReadS32(buffer, offset));
        case Reader::S8:
            return widen(ReadS8(buffer, offset));
        case Reader::Byte:
            return widen(ReadByte(buffer, offset));
    }
    // Reached only for a tag outside the enumerators. Like a failed read, it yields nullopt.
    return std::nullopt;
}

// A buffer whose bytes are all 0x5A except `bytes` placed at `offset`, so a reader that
// looks at a neighbouring byte gives a visibly wrong value.
FrameBytes BufferWith(std::int32_t offset, const std::vector<std::uint8_t>& bytes) {
    FrameBytes buffer;
    // Nonzero filler makes any byte read from outside the placed bytes change the result.
    buffer.fill(0x5A);
    // Writes bytes[i] at offset + i. The caller keeps that span inside the buffer; the test does
    // this through `place`.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        buffer[static_cast<std::size_t>(offset) + i] = bytes[i];
    }
    return buffer;
}

// One row of the reader table. `source` is the explanation printed with a failure.
struct ReaderCase {
    Reader reader;
    std::int32_t offset;
    std::vector<std::uint8_t> bytes;
    std::optional<std::int64_t> expected;  // nullopt: the read fails
    const char* source;
};

TEST(FieldReaders, ValuesAndFailuresTable) {
    // Built in 64 bits because 1 << 31 does not fit a signed 32-bit int. U32 expectations such as
    // 2^31 and 4294967295 lie above the int32 range.
    const std::int64_t two31 = std::int64_t{1} << 31;
    const std::vector<ReaderCase> cases = {
        {Reader::U16, 10, {0xFF, 0xFF}, 65535, "two bytes all ones, unsigned"},
        {Reader::S16, 10, {0xFF, 0xFF}, -1, "two bytes all ones, two's complement"},
        {Reader::S16, 10, {0x00, 0x80}, -32768, "lowest 16-bit value"},
        {Reader::S16, 10, {0xFF, 0x7F}, 32767, "highest 16-bit value"},
        {Reader::U16, 10, {0x34, 0x12}, 0x1234, "least significant byte first"},
        {Reader::U32, 10, {0xFF, 0xFF, 0xFF, 0x7F}, two31 - 1, "2^31 - 1"},
        {Reader::U32,
         10,
         {0x00, 0x00, 0x00, 0x80},
         two31,
         "2^31 is a valid telecommand counter, not a failure"},
        {Reader::U32, 10, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295, "full unsigned range"},
        {Reader::U32, 10, {0x78, 0x56, 0x34, 0x12}, 0x12345678, "byte order"},
        {Reader::S32, 10, {0x00, 0x00, 0x00, 0x80}, -two31, "lowest 32-bit value"},
        {Reader::S32, 10, {0xFF, 0xFF, 0xFF, 0xFF}, -1, "all ones"},
        {Reader::S32, 10, {0xFE, 0xFF, 0xFF, 0x7F}, two31 - 2, "positive top byte"},
        {Reader::S8, 10, {0x80}, -128, "byte 0x80"},
        {Reader::S8, 10, {0x7F}, 127, "byte 0x7F"},
        {Reader::S8, 10, {0xFF}, -1, "byte 0xFF"},
        {Reader::Byte, 10, {0xFF}, 255, "unsigned byte"},
        // The buffer's last indices and the first ones outside it.
        {Reader::U16, 511, {0x01, 0x02}, 0x0201, "bytes 511 and 512 are the last pair"},
        {Reader::U16, 512, {0x01}, std::nullopt, "byte 513 does not exist"},
        {Reader::S16, 512, {0x01}, std::nullopt, "byte 513 does not exist"},
        {Reader::U16, -1, {}, std::nullopt, "negative offset"},
        {Reader::S16, -1, {}, std::nullopt, "negative offset"},
        {Reader::U32, 509, {1, 2, 3, 4}, 0x04030201, "bytes 509 to 512"},
        {Reader::U32, 510, {1, 2, 3}, std::nullopt, "byte 513 does not exist"},
        {Reader::S32, 510, {1, 2, 3}, std::nullopt, "byte 513 does not exist"},
        {Reader::U32, -3, {}, std::nullopt, "negative offset, last byte inside"},
        {Reader::S32, -1, {}, std::nullopt, "negative offset"},
        {Reader::S8, 512, {0x90}, -112, "last byte of the buffer"},
        {Reader::S8, 513, {}, std::nullopt, "one past the buffer"},
        {Reader::S8, -1, {}, std::nullopt, "negative offset"},
        {Reader::Byte, 512, {0x90}, 0x90, "last byte of the buffer"},
        {Reader::Byte, 513, {}, std::nullopt, "one past the buffer"},
        {Reader::Byte, -1, {}, std::nullopt, "negative offset"},
        // Offsets at the ends of the argument's range must fail, not wrap around.
        {Reader::U16, kInt32Max, {}, std::nullopt, "offset + 1 overflows 32 bits"},
        {Reader::S16, kInt32Max, {}, std::nullopt, "offset + 1 overflows 32 bits"},
        {Reader::U32, kInt32Max - 1, {}, std::nullopt, "offset + 3 overflows 32 bits"},
        {Reader::S32, kInt32Max, {}, std::nullopt, "offset + 3 overflows 32 bits"},
        {Reader::S8, kInt32Max, {}, std::nullopt, "far past the buffer"},
        {Reader::Byte, kInt32Min, {}, std::nullopt, "lowest offset"},
        {Reader::U32, kInt32Min, {}, std::nullopt, "lowest offset"},
    };
    // The rows run in order, and each builds its own buffer, so no row depends on another.
    for (const ReaderCase& c : cases) {
        // The trace names reader, offset and explanation, so a failing row can be found among the
        // forty.
        SCOPED_TRACE(std::string(Name(c.reader)) + " at " + std::to_string(c.offset) + ": " +
                     c.source);
        // Rows with an out-of-range offset carry no bytes, so placing them at 0 writes nothing.
        // For example, S8 at 513 gets place 0 and a plain filler buffer. In-range rows put their
        // bytes where the read happens: U16 at 512 writes one byte at 512 and still fails, because
        // the second byte would be 513.
        const std::int32_t place = c.offset >= 0 && c.offset < kFrameBufferSize ? c.offset : 0;
        const FrameBytes buffer = BufferWith(place, c.bytes);
        // Comparing optionals checks presence first and then the value. A row expecting nullopt
        // fails if the reader returns any number, even 0.
        EXPECT_EQ(Read(c.reader, buffer, c.offset), c.expected);
    }
}

// Comparing exact bit patterns checks which bytes landed where, which a float comparison cannot
// show for partly read values.
std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(ReadFloatLE, BitPatternsAndBytesOutsideTheBuffer) {
    // Little-endian 00 00 80 3F assembles 0x3F800000, the IEEE 754 single for 1.0. Likewise 00 00
    // 20 C1 assembles 0xC1200000, which is -10.0.
    FrameBytes buffer = BufferWith(20, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC1});
    EXPECT_EQ(ReadFloatLE(buffer, 20), 1.0F);
    EXPECT_EQ(ReadFloatLE(buffer, 24), -10.0F);

    // A quiet NaN and an infinity pass through as they are (orbit floats can hold them).
    buffer = BufferWith(0, {0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0xFF});
    // NaN never equals itself, so only isnan can check it.
    EXPECT_TRUE(std::isnan(ReadFloatLE(buffer, 0)));
    // Bytes 00 00 80 FF assemble 0xFF800000, negative infinity.
    EXPECT_EQ(ReadFloatLE(buffer, 4), -std::numeric_limits<float>::infinity());

    // Offset 511 reads bytes 511 and 512 and two zero bytes; nothing wraps to byte 0.
    buffer = BufferWith(511, {0xAA, 0xBB});
    // Nonzero bytes at the start of the buffer would show in the result if a read past the end
    // wrapped to index 0.
    buffer[0] = 0x11;
    buffer[1] = 0x22;
    // Unlike the integer readers, ReadFloatLE returns a value even when bytes are missing; missing
    // bytes count as zero. At 511 it reads AA and BB, then two zeros, giving 0x0000BBAA.
    EXPECT_EQ(Bits(ReadFloatLE(buffer, 511)), 0x0000BBAAU);
    // Only byte 512 is inside the buffer, so the result is 0x000000BB.
    EXPECT_EQ(Bits(ReadFloatLE(buffer, 512)), 0x000000BBU);
    // All four bytes are outside, so the pattern is 0, which is +0.0.
    EXPECT_EQ(Bits(ReadFloatLE(buffer, 513)), 0U);

    // Offset -2: bytes -2 and -1 count as 0, bytes 0 and 1 become the top half.
    buffer = BufferWith(0, {0x80, 0x3F});
    // Bytes 0 and 1 (0x80, 0x3F) become the upper half, giving 0x3F800000, which is 1.0.
    EXPECT_EQ(ReadFloatLE(buffer, -2), 1.0F);
    // Offsets -4 to -1 are all outside the buffer, so every byte counts as zero.
    EXPECT_EQ(Bits(ReadFloatLE(buffer, -4)), 0U);
    // The extreme offsets give zero bits rather than wrapping onto real bytes.
    EXPECT_EQ(Bits(ReadFloatLE(buffer, kInt32Max)), 0U);
    EXPECT_EQ(Bits(ReadFloatLE(buffer, kInt32Min)), 0U);
}

// One token and the int32 that ParseHexToken should give for it.
struct HexTokenCase {
    std::string token;
    std::int32_t expected;
    const char* source;
};

// A failure returns 0, the same as the token "0", so the table checks rejections against 0. Eight
// digits wrap to two's complement, for example "FFFFFFFF" gives -1. A ninth digit rejects the
// whole token, and a prefix does not count toward the limit.
TEST(ParseHexToken, TokensTable) {
    const std::vector<HexTokenCase> cases = {
        {"aa", 170, "lower-case digits"},
        {"AA", 170, "upper-case digits"},
        {"0x1F", 31, "0x prefix"},
        {"0X1f", 31, "0X prefix, either case"},
        {"&h1f", 31, "&h prefix"},
        {"&H1F", 31, "&H prefix"},
        {"1F\r", 31, "a token ending in CR is read up to the CR"},
        {"\r", 0, "CR alone has no digit"},
        {"", 0, "empty token"},
        {"xyz", 0, "no hex digit"},
        {"12g4", 0x12, "reading stops at the first non-digit"},
        {"0070", 112, "leading zeros of an offset"},
        {"0070:", 112, "the colon ends the digits"},
        {"-1", 0, "a sign is not a digit"},
        {"0", 0, "a single zero"},
        {"0x", 0, "prefix without digits"},
        {"&h", 0, "prefix without digits"},
        {"0xx1", 0, "prefix followed by a non-digit"},
        {"1\t2", 1, "a tab ends the digits"},
        {"\xff\xfe", 0, "bytes above 127 are not digits"},
        {"7FFFFFFF", 2147483647, "eight digits, highest positive"},
        {"80000000", kInt32Min, "eight digits, two's complement"},
        {"FFFFFFFF", -1, "eight digits, two's complement"},
        {"0xFFFFFFFF", -1, "prefix does not count as digits"},
        {"123456789", 0, "nine digits do not fit 32 bits"},
        {"000000001", 0, "nine digits, even with leading zeros"},
        {"0x123456789", 0, "nine digits after a prefix"},
        {"12345678z9", 0x12345678, "the ninth character is not a digit"},
    };
    for (const HexTokenCase& c : cases) {
        // The token is quoted in the trace so tokens with CR, tab or empty text can still be told
        // apart.
        SCOPED_TRACE(std::string("token \"") + c.token + "\": " + c.source);
        EXPECT_EQ(ParseHexToken(c.token), c.expected);
    }
}

// The cases cover zero-padding of one digit (9 gives "09") and upper-case letters (171 gives
// "AB").
TEST(HexByte, TwoUpperCaseDigits) {
    const std::vector<std::pair<int, std::string>> cases = {{0, "00"},  {9, "09"},   {10, "0A"},
                                                            {16, "10"}, {171, "AB"}, {255, "FF"}};
    for (const auto& [value, text] : cases) {
        // The value is kept as int so the failure message prints a number, not a character.
        EXPECT_EQ(HexByte(static_cast<std::uint8_t>(value)), text) << value;
    }
}

// Text longer than the width is kept whole. A width of zero or below, down to kInt32Min, adds
// nothing. An empty text with width 3 becomes three spaces.
TEST(AppendPadded, PadsNeverCuts) {
    struct Case {
        std::string text;
        std::int32_t width;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abc", 5, "abc  "}, {"abcdef", 3, "abcdef"}, {"abc", 3, "abc"},
        {"abc", 0, "abc"},   {"abc", -4, "abc"},      {"", 3, "   "},
        {"", 0, ""},         {"a b", 4, "a b "},      {"x", kInt32Min, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" width " + std::to_string(c.width));
        // The prefix checks that AppendPadded appends to `out` rather than replacing it.
        std::string out = "head|";
        AppendPadded(out, c.text, c.width);
        EXPECT_EQ(out, "head|" + c.expected);
    }
}

// Month, day, hour, minute and second are printed with at least two digits and no range check, so
// 255 and 13 appear as given. The year is printed without padding, so 5 gives "5". A negative year
// keeps its sign.
TEST(SatTimeText, FieldsWithoutValidation) {
    struct Case {
        std::int32_t year;
        int month, day, hour, minute, second;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {2017, 7, 27, 21, 14, 48, "2017-07-27 21:14:48"},
        {2000, 0, 0, 0, 0, 0, "2000-00-00 00:00:00"},
        {2017, 7, 27, 255, 14, 48, "2017-07-27 255:14:48"},
        {2255, 13, 32, 24, 60, 99, "2255-13-32 24:60:99"},
        {65535, 100, 10, 9, 10, 1, "65535-100-10 09:10:01"},
        {5, 1, 1, 1, 1, 1, "5-01-01 01:01:01"},
        {999, 99, 9, 10, 0, 59, "999-99-09 10:00:59"},
        {1000, 1, 1, 1, 1, 1, "1000-01-01 01:01:01"},
        {9999, 12, 31, 23, 59, 59, "9999-12-31 23:59:59"},
        {10000, 1, 1, 1, 1, 1, "10000-01-01 01:01:01"},
        {-2147483647 - 1, 255, 255, 255, 255, 255, "-2147483648-255-255 255:255:255"},
    };
    for (const Case& c : cases) {
        // Each field is cast to uint8. Every value in the table is at most 255, so the casts keep
        // them.
        EXPECT_EQ(
            SatTimeText(c.year, static_cast<std::uint8_t>(c.month),
                        static_cast<std::uint8_t>(c.day), static_cast<std::uint8_t>(c.hour),
                        static_cast<std::uint8_t>(c.minute), static_cast<std::uint8_t>(c.second)),
            c.expected);
    }
}

}  // namespace
}  // namespace orvanta
