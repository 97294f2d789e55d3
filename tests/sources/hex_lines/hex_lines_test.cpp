// Hex frame lines: the line forms read and refused, and which heads are taken for a file of
// them (never a capture log's).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sources/hex_lines/hex_line.h"
#include "sources/hex_lines/hex_lines_source.h"
#include "sources/kiss/kiss_source.h"

namespace orvanta::test {
namespace {

// Each case pairs a line with the kind ParseHexLine must give, and the bytes and time are checked
// only for Frame. Hex digits may be run together or split by spaces or tabs, with a trailing
// carriage return. A time may come first, ended by '|', ',', a tab or " | ", with a fraction of up
// to nine digits. The last two cases mark the length bound: 1026 digits read as 513 bytes of 0xAA,
// while 1028 digits are TooLong.
TEST(HexLine, FormsReadAndRefused) {
    struct Case {
        std::string line;
        HexLineKind kind;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> time;  // the receive line made from the time
    };
    const std::vector<Case> cases = {
        {"0120f4", HexLineKind::Frame, {0x01, 0x20, 0xF4}, std::nullopt},
        {"01 20 F4\r", HexLineKind::Frame, {0x01, 0x20, 0xF4}, std::nullopt},
        {"  01\t20  ", HexLineKind::Frame, {0x01, 0x20}, std::nullopt},
        {"2017-07-28 09:42:00.125|01 20",
         HexLineKind::Frame,
         {0x01, 0x20},
         "2017-07-28 09:42:00.125"},
        {"2017-07-28 09:42:00,0A0B", HexLineKind::Frame, {0x0A, 0x0B}, "2017-07-28 09:42:00"},
        {"2017-07-28T09:42:00.5Z\tff", HexLineKind::Frame, {0xFF}, "2017-07-28 09:42:00.5"},
        {"2017-07-28T09:42:00.123456789 | ff\r",
         HexLineKind::Frame,
         {0xFF},
         "2017-07-28 09:42:00.123456789"},
        {"1999-12-31 23:59:59|00", HexLineKind::Frame, {0x00}, "1999-12-31 23:59:59"},
        {"", HexLineKind::Nothing, {}, std::nullopt},
        {"  \r", HexLineKind::Nothing, {}, std::nullopt},
        {"# a comment, 2017-07-28 09:42:00|01", HexLineKind::Nothing, {}, std::nullopt},
        {"012", HexLineKind::Bad, {}, std::nullopt},
        {"2017-07-28 09:42:00|01 2", HexLineKind::Bad, {}, std::nullopt},
        {"2017-07-28 09:42:00|", HexLineKind::Bad, {}, std::nullopt},
        {"2017-02-30 09:42:00|01", HexLineKind::Bad, {}, std::nullopt},
        {"2017-07-28 09:42|01", HexLineKind::Bad, {}, std::nullopt},
        {"2017-07-28 09:42:00.|01", HexLineKind::Bad, {}, std::nullopt},
        {"2017-07-28 09:42:00.1234567890|01", HexLineKind::Bad, {}, std::nullopt},
        {"2017-07-28 09:42:00|01|02", HexLineKind::Bad, {}, std::nullopt},
        {"0x01", HexLineKind::Bad, {}, std::nullopt},
        {"0000: 01 20 F4", HexLineKind::Bad, {}, std::nullopt},
        {"pdu_length = 108", HexLineKind::Bad, {}, std::nullopt},
        {std::string(1028, 'a'), HexLineKind::TooLong, {}, std::nullopt},
        {std::string(1026, 'a'), HexLineKind::Frame, std::vector<std::uint8_t>(513, 0xAA),
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters so the 1026 and 1028 character lines don't flood the trace.
        SCOPED_TRACE(c.line.substr(0, 60));
        FrameBytes buffer{};
        // No expected byte is 0x77, so any byte the parser failed to write shows up as a mismatch
        // below.
        buffer.fill(0x77);
        const HexLine parsed = ParseHexLine(c.line, buffer);
        // ASSERT ends the whole test on a wrong kind, since the checks below read fields only a
        // Frame fills.
        ASSERT_EQ(parsed.kind, c.kind);
        if (c.kind != HexLineKind::Frame) {
            continue;
        }
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + parsed.length),
                  c.bytes);
        // Times are compared through their ReceiveTimeLine text. So "2017-07-28T09:42:00.5Z" must
        // come back as "2017-07-28 09:42:00.5", with a space and no Z, and a fraction keeps the
        // digits it was given.
        EXPECT_EQ(parsed.time.has_value(), c.time.has_value());
        if (parsed.time && c.time) {
            EXPECT_EQ(ReceiveTimeLine(*parsed.time), *c.time);
        }
    }
}

// A round trip: HexLineText writes milliseconds, '|', then uppercase bytes split by spaces, and
// parsing that line must give back the same ReceiveTime. The input is 1501189800123 ms times
// 1,000,000, in nanoseconds.
TEST(HexLine, WrittenLinesReadBack) {
    const std::vector<std::uint8_t> bytes = {0x01, 0xAB, 0xC0};
    const ReceiveTime time = ReceiveTimeAt(1501189800123LL * 1'000'000);
    const std::string line = HexLineText(time, bytes.data(), bytes.size());
    EXPECT_EQ(line, "2017-07-27 21:10:00.123|01 AB C0");
    FrameBytes buffer{};
    const HexLine parsed = ParseHexLine(line, buffer);
    ASSERT_EQ(parsed.kind, HexLineKind::Frame);
    EXPECT_EQ(parsed.time, time);
}

// Read in binary so the sample's line endings reach RecognisesHead exactly as stored.
std::string ReadSample(const char* name) {
    std::ifstream in(std::string(ORVANTA_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each head goes to both sources. In these cases the hex source takes comments, blank lines, timed
// and untimed lines, and a single line with no newline. The KISS source takes only the raw frame.
// Capture log text, offset dump lines, heads with no frame line, and the first 4096 bytes of the
// sample captures are taken by neither.
TEST(HexLinesSource, RecognisesItsHeadsAndNoCaptureLog) {
    const HexLinesSource hex;
    const KissSource kiss;
    struct Case {
        std::string head;
        bool hex, kiss;
    };
    // An odd-digit line after a good one still leaves the head hex, but an offset dump line after
    // a good one makes it taken by neither.
    const std::vector<Case> cases = {
        {"# frames\r\n\r\n2017-07-28 09:42:00.000|01 20\r\n0A0B\r\n", true, false},
        {"01 20 f4", true, false},         // a head that is one line, cut or not
        {"01 20 f4\n012\n", true, false},  // a bad line is a file's, not another format
        {std::string("\xC0\x09\x00\x00\x01\x5D\x88\x51\xAB\x7B\xC0", 11), false, true},
        {"2017-07-28 09:42:00.000 deframer: pdu received, crc ok, snr 5.0 dB\r\n"
         "pdu_length = 108\r\n",
         false, false},
        {"0000: 01 20 F4\n", false, false},
        {"", false, false},
        {"\n\n# nothing\n", false, false},
        {"01 20\n0000: 01 20 F4\n", false, false},
        {ReadSample("beacon_pass.txt").substr(0, 4096), false, false},
        {ReadSample("adcs_pass.txt").substr(0, 4096), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.substr(0, 40));
        EXPECT_EQ(hex.RecognisesHead(c.head), c.hex);
        EXPECT_EQ(kiss.RecognisesHead(c.head), c.kiss);
    }
}

}  // namespace
}  // namespace orvanta::test
