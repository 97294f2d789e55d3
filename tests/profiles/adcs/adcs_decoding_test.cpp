// ADCS and orbit frames read from capture-log text through the real reader into the profile.
// Every expected value names where it comes from: the frame layout and its conversion table,
// a worked example, or one of the profile's deliberate choices.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/reference_decoder.h"
#include "tests/profiles/adcs/adcs_capture_log.h"
#include "viewer/record_display.h"

namespace orvanta::test {
namespace {

// One slot's check. bytes are written into a zeroed ADCS frame at offset. expected must equal the
// stored double exactly, and text is the value box's display after ShowRecord.
struct SlotCase {
    int slot;
    int offset;
    std::vector<std::uint8_t> bytes;  // written at offset
    double expected;
    const char* text;  // display text of the value box
    const char* source;
};

// One ADCS frame with a different raw value in every slot, so a wrong offset shows.
const std::vector<SlotCase> kAdcsSlotCases = {
    {0, 6, Le16(1024), 4096, "4096", "worked example: 1024 x 4"},
    {1, 8, Le16(-3), -12, "-12", "ReadS16 x 4"},
    {2, 10, Le16(8192), 32768, "32768", "x 4 in wide arithmetic (would overflow 16 bits)"},
    {3, 12, Le16(-8193), -32772, "-32772", "x 4 in wide arithmetic"},
    {4, 14, Le16(32767), 131068, "131068", "x 4 in wide arithmetic"},
    {5, 16, Le16(-32768), -131072, "-131072", "x 4 in wide arithmetic"},
    {6, 18, Le16(16384), (16384 / 32768.0) * 57.2958, "28.65", "(v / 32768) x 57.2958"},
    {7, 20, Le16(-32768), (-32768 / 32768.0) * 57.2958, "-57.30", "(v / 32768) x 57.2958"},
    {8, 22, Le16(1), (1 / 32768.0) * 57.2958, "0.00", "(v / 32768) x 57.2958"},
    {9, 24, Le16(100), 100 * 0.0739, "7.39", "worked example: 100 x 0.0739, Plain"},
    {10, 26, Le16(8192), (8192 / 32768.0) * 57.2958, "14.32", "(v / 32768) x 57.2958"},
    {11, 28, Le16(-16384), (-16384 / 32768.0) * 57.2958, "-28.65", "(v / 32768) x 57.2958"},
    {12, 30, Le16(32767), (32767 / 32768.0) * 57.2958, "57.29", "(v / 32768) x 57.2958"},
    {13, 32, Le16(1000), 1000 * 0.0739, "73.90", "v x 0.0739, Fixed2 (slot 9 is Plain)"},
    {14, 34, Le16(2), 8, "8", "ReadS16 x 4"},
    {15, 36, Le16(-8192), -32768, "-32768", "ReadS16 x 4"},
    {16, 38, Le16(12000), 48000, "48000", "x 4 in wide arithmetic"},
    {17, 40, Le16(16384), 1, "1.00", "v / 16384"},
    {18, 42, Le16(-32768), -2, "-2.00", "v / 16384, lowest value"},
    {19, 44, Le16(8192), 0.5, "0.50", "v / 16384"},
    {20, 46, Le16(32767), 1023.96875, "1023.97", "v / 32, highest value"},
    {21, 48, Le16(-32768), -1024, "-1024.00", "v / 32, lowest value"},
    {22, 50, Le16(33), 1.03125, "1.03", "v / 32"},
    {23, 52, Le16(16), 0.5, "0.50", "v / 32"},
    {24, 54, Le16(-1), -0.03125, "-0.03", "v / 32"},
    {25, 56, {0x01, 0x02, 0x03, 0x04}, 67305985, "4030201", "worked example: ReadS32, Hex"},
    {26, 57, {}, 2 * 4096 + 3 * 16 + 4, "2034", "worked example: bytes 57-59 read again"},
    {27,
     60,
     {0xFF, 0x0F, 0x0A},
     255 * 4096 + 15 * 16 + 10,
     "FF0FA",
     "mode flag sum in wide arithmetic (first byte 0xFF)"},
    {28, 66, Le16(65535), 65535, "65535", "ReadU16 as read"},
    {29, 68, Le16(40000), 40000, "40000", "ReadU16 as read"},
    {30, 70, Le16(4096), 0.25, "0.25", "v / 16384"},
    {31, 72, Le16(-4096), -0.25, "-0.25", "v / 16384"},
    {32, 74, Le16(12288), 0.75, "0.75", "v / 16384"},
    {33, 76, Le16(-12288), -0.75, "-0.75", "v / 16384"},
    {34, 78, Le16(20480), 1.25, "1.25", "v / 16384"},
    {35, 80, Le16(-20480), -1.25, "-1.25", "v / 16384"},
    {36, 82, Le16(200), 200 * 0.0739, "14.78", "v x 0.0739"},
    {37, 84, Le16(-200), -200 * 0.0739, "-14.78", "v x 0.0739"},
    {38, 86, Le16(400), 400 * 0.0739, "29.56", "v x 0.0739"},
    {39, 88, Le16(-400), -400 * 0.0739, "-29.56", "v x 0.0739"},
    {40, 90, Le16(32767), 32767 * 0.0739, "2421.48", "v x 0.0739, highest value"},
    {41, 92, Le16(32767), 32767 / 360.0, "91.02", "v / 360"},
    {42, 94, Le16(32767), 360 - 32767 / 180.0, "177.96", "worked example: 182.04 folded"},
    {43, 96, Le16(65535), (65535 * 20) / 1000.0, "1310.70", "ReadU16, (v x 20) / 1000"},
    {44, 98, Le16(300), 300 * 0.0739, "22.17", "worked example: 22.17"},
};

// All cases write into one frame, in table order. Slot 26 writes no bytes of its own: it reads
// bytes 57 to 59 from slot 25's 01 02 03 04 at 56, giving 2*4096 + 3*16 + 4 = 8244, shown as
// "2034". The orbit frames on either side must neither add ADCS records nor shift this one, which
// is record 1.
TEST(AdcsDecoding, EverySlotOfAnAdcsFrameBetweenOrbitFrames) {
    TestFrame adcs = AdcsTestFrame();
    for (const SlotCase& c : kAdcsSlotCases) {
        adcs.Put(c.offset, c.bytes);
    }
    CaptureLogText log;
    log.Add(OrbitTestFrame());
    const std::string adcsTime = log.Add(adcs);
    log.Add(OrbitTestFrame());

    LoadedProfile loaded;
    loaded.Read(log.Text());
    ASSERT_EQ(loaded.Adcs().Count(), 1);
    ASSERT_EQ(loaded.Orbit().Count(), 2);
    ShowRecord(loaded.profile, loaded.state, loaded.tables, 1);
    for (const SlotCase& c : kAdcsSlotCases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + ": " + c.source);
        // The expected values are computed with the same formulas in double, so exact equality
        // holds, for example (16384 / 32768.0) * 57.2958 for slot 6.
        EXPECT_EQ(loaded.Adcs().Value(1, c.slot), c.expected);
        EXPECT_EQ(loaded.Shown(c.slot), c.text);
    }
    // The whole timestamp line, its CR included; ADCS records carry no satellite time.
    EXPECT_EQ(loaded.Adcs().RxTimeLine(1), adcsTime + "\r");
    EXPECT_EQ(loaded.state.rxTimeText, adcsTime + "\r");
    EXPECT_EQ(loaded.Adcs().SatTime(1), "");
}

// writes are (offset, bytes) pairs applied to a fresh, zeroed ADCS frame, so each case only tests
// what it writes.
struct FrameCase {
    std::vector<std::pair<int, std::vector<std::uint8_t>>> writes;
    int slot;
    double expected;
    const char* text;
    const char* source;
};

// One ADCS frame per case, in this order, with frames of other kinds between them.
const std::vector<FrameCase> kFrameCases = {
    {{{94, Le16(32400)}}, 42, 180, "180.00", "worked example: exactly 180 is not folded"},
    {{{94, Le16(32401)}}, 42, 360 - 32401 / 180.0, "179.99", "fold of 180.0055"},
    {{{94, Le16(-32768)}}, 42, -32768 / 180.0, "-182.04", "worked example: negative, not folded"},
    {{{94, Le16(-1)}}, 42, -1 / 180.0, "-0.01", "negative, not folded"},
    {{{56, {0xFF, 0xFF, 0xFF, 0xFF}}}, 25, -1, "FFFFFFFF", "worked example: ReadS32 -1 in Hex"},
    {{{56, {0xFF, 0xFF, 0xFF, 0xFF}}},
     26,
     255 * 4096 + 255 * 16 + 255,
     "1000EF",
     "the same bytes 57-59 as a wide mode flag"},
    {{{57, {0x01, 0x02, 0x03}}}, 26, 4131, "1023", "worked example: 4131 shown as 1023"},
    {{{57, {0x01, 0x02, 0x03}}}, 27, 0, "0", "worked example: slot 27 = 0"},
    {{{60, {0x07, 0xFF, 0xFF}}},
     27,
     7 * 4096 + 255 * 16 + 255,
     "80EF",
     "sum beyond 16 bits kept in full"},
    {{{34, Le16(8192)}}, 14, 32768, "32768", "raw 8192 x 4 kept in full"},
    {{{96, Le16(35)}}, 43, (35 * 20) / 1000.0, "0.70", "(v x 20) / 1000 differs from v x 0.02"},
};

// Frames this program does not know; each must change nothing.
std::vector<std::pair<TestFrame, int>> IgnoredFrames() {
    // These frames mix the two known lengths and signature bytes, or are one byte shorter or
    // longer than an ADCS frame, so each comes close to a known frame kind without being one.
    return {{TestFrame(80, 0xAA, 0xA1), -1},  {TestFrame(107, 0x1A, 0xA2), -1},
            {TestFrame(109, 0x1A, 0xA2), -1}, {TestFrame(108, 0x1A, 0xA3), -1},
            {TestFrame(116, 0x1A, 0xA2), -1}, {TestFrame(108, 0x1A, 0xA8), -1}};
}

// Each case adds one ADCS frame, then an ignored frame cycling through the six, plus an orbit
// frame after cases 0, 3, 6 and 9. That gives 11 ADCS records and 4 orbit records. Because ignored
// frames add nothing, case i is ADCS record i + 1. The slot 42 cases fold only above 180: 32400 /
// 180 is exactly 180 and is kept, while 32401 / 180 ≈ 180.0056 becomes 360 minus that, about
// 179.99.
TEST(AdcsDecoding, FrameCasesAmongOrbitAndUnknownFrames) {
    CaptureLogText log;
    const auto ignored = IgnoredFrames();
    int orbitFrames = 0;
    for (std::size_t i = 0; i < kFrameCases.size(); ++i) {
        TestFrame frame = AdcsTestFrame();
        for (const auto& [offset, bytes] : kFrameCases[i].writes) {
            frame.Put(offset, bytes);
        }
        log.Add(frame);
        const auto& [other, length] = ignored[i % ignored.size()];
        log.Add(other, length);
        if (i % 3 == 0) {
            log.Add(OrbitTestFrame());
            ++orbitFrames;
        }
    }
    LoadedProfile loaded;
    loaded.Read(log.Text());
    ASSERT_EQ(loaded.Adcs().Count(), static_cast<std::int32_t>(kFrameCases.size()));
    EXPECT_EQ(loaded.Orbit().Count(), orbitFrames);
    // Only orbit frames reach the frame log. Neither the ADCS frames nor the ignored ones add
    // lines.
    EXPECT_EQ(loaded.frameLog.lines.size(), static_cast<std::size_t>(orbitFrames));
    for (std::size_t i = 0; i < kFrameCases.size(); ++i) {
        const FrameCase& c = kFrameCases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + c.source);
        const auto n = static_cast<std::int32_t>(i + 1);
        EXPECT_EQ(loaded.Adcs().Value(n, c.slot), c.expected);
        // ShowRecord runs for each record before its text is read, so the display reflects record
        // n and not the previous case's.
        ShowRecord(loaded.profile, loaded.state, loaded.tables, n);
        EXPECT_EQ(loaded.Shown(c.slot), c.text);
    }
}

// The orbit frame of the worked example, with decoy floats in every byte run between fields.
TestFrame WorkedOrbitFrame() {
    TestFrame frame = OrbitTestFrame();
    // A -999 float goes into every four-byte run between fields. A field read at a wrong offset
    // then shows -999 instead of a plausible zero. The real fields are written afterwards and none
    // overlaps a decoy.
    for (int decoy : {12, 20, 28, 36, 44, 56, 64, 72, 80, 88, 96, 104, 108, 112}) {
        frame.PutFloat(decoy, -999.0F);
    }
    // Bytes 6 to 11 give the satellite time "2017-07-27 21:14:48" (two-digit year, month, day,
    // hour, minute, second). Bytes 6 to 8 are also slots 100 to 102.
    frame.Put(6, {17, 7, 27, 21, 14, 48});
    // 00 00 80 3F is the little-endian IEEE 754 single 1.0, stored in slot 103.
    frame.Put(16, {0x00, 0x00, 0x80, 0x3F});
    frame.PutFloat(24, 0.1F);
    frame.PutFloat(32, -6771.25F);
    frame.PutFloat(40, 7.5F);
    frame.PutFloat(48, -1.25F);
    frame.PutFloat(52, 2.4F);
    frame.PutFloat(60, 6878.137F);
    frame.PutFloat(68, 0.75F);
    frame.PutFloat(76, 97.4F);
    frame.PutFloat(84, 123.456F);
    frame.PutFloat(92, -45.5F);
    frame.PutFloat(100, 359.99F);
    return frame;
}

struct OrbitCase {
    int slot;
    double expected;
    const char* text;
    const char* source;
};

const std::vector<OrbitCase> kOrbitCases = {
    {100, 17, "17", "worked example: byte 6"},
    {101, 7, "7", "worked example: byte 7"},
    {102, 27, "27", "worked example: byte 8"},
    {103, 1, "1.00", "worked example: 00 00 80 3F at 16"},
    {104, static_cast<double>(0.1F), "0.10", "float at 24 widened exactly, not 0.1"},
    {105, -6771.25, "-6771.25", "float at 32"},
    {106, 7.5, "7.50", "float at 40"},
    {107, -1.25, "-1.25", "float at 48"},
    {108, static_cast<double>(2.4F), "2.40", "float at 52, four bytes after vY"},
    {109, static_cast<double>(6878.137F), "6878.14", "float at 60"},
    {110, 0.75, "0.75", "float at 68"},
    {111, static_cast<double>(97.4F), "97.40", "float at 76"},
    {112, static_cast<double>(123.456F), "123.46", "float at 84"},
    {113, -45.5, "-45.50", "float at 92"},
    {114, static_cast<double>(359.99F), "359.99", "float at 100"},
};

// The ADCS frame comes first, so the orbit record must still be orbit record 1 and must not take
// any value from the ADCS frame.
TEST(OrbitDecoding, WorkedOrbitFrameAfterAnAdcsFrame) {
    const TestFrame orbit = WorkedOrbitFrame();
    CaptureLogText log;
    log.Add(AdcsTestFrame());
    const std::string orbitTime = log.Add(orbit);

    LoadedProfile loaded;
    loaded.Read(log.Text());
    ASSERT_EQ(loaded.Adcs().Count(), 1);
    ASSERT_EQ(loaded.Orbit().Count(), 1);
    EXPECT_EQ(loaded.Orbit().SatTime(1), "2017-07-27 21:14:48");
    EXPECT_EQ(loaded.Orbit().RxTimeLine(1), orbitTime + "\r");
    ShowRecord(loaded.profile, loaded.state, loaded.tables, 1);
    for (const OrbitCase& c : kOrbitCases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + ": " + c.source);
        // Floats are widened to double without rounding, so an expected value like
        // static_cast<double>(0.1F) differs from 0.1 and must match exactly.
        EXPECT_EQ(loaded.Orbit().Value(1, c.slot), c.expected);
        EXPECT_EQ(loaded.Shown(c.slot), c.text);
    }
    // No slot outside 100 to 114 is written by an orbit frame.
    for (int slot = 0; slot < 100; ++slot) {
        EXPECT_EQ(loaded.Orbit().Value(1, slot), 0) << "slot " << slot;
    }

    // One frame log line, for the orbit frame only: length, " | ", the hex text, CR LF.
    std::string expectedLine = "116 | ";
    for (const std::uint8_t b : orbit.bytes) {
        expectedLine += HexByte(b) + " ";
    }
    expectedLine += "\r\n";
    ASSERT_EQ(loaded.frameLog.lines.size(), 1U);
    EXPECT_EQ(loaded.frameLog.lines[0], expectedLine);
    // This prefix pins down the layout. The length and " | " take 6 characters and six bytes take
    // 3 each: the four zero bytes, then the signature 1A A8 at bytes 4 and 5, in upper-case hex.
    EXPECT_EQ(expectedLine.substr(0, 24), "116 | 00 00 00 00 1A A8 ");
}

// With a null sink, the frame is still decoded into a record. Nothing is written to the log it
// would have pointed at.
TEST(OrbitDecoding, WithoutAFrameLogTheRecordIsStillMade) {
    CaptureLogText log;
    log.Add(WorkedOrbitFrame());
    LoadedProfile loaded;
    loaded.sink = nullptr;
    loaded.Read(log.Text());
    ASSERT_EQ(loaded.Orbit().Count(), 1);
    EXPECT_EQ(loaded.Orbit().SatTime(1), "2017-07-27 21:14:48");
    EXPECT_EQ(loaded.Orbit().Value(1, 103), 1);
    EXPECT_TRUE(loaded.frameLog.lines.empty());
}

// Records keep their frame's bytes and decode when read: every slot of either table, one at a
// time and as a whole record, must equal the row-by-row reference decoding (the longitude
// folded), bit for bit, for frames of random and extreme bytes.
TEST(AdcsDecoding, RecordsReadBackAsTheReferenceDecodesTheirFrames) {
    // 11 and 4000 are passed through unchanged to the shared helper, which does all the decoding
    // and comparison.
    testing::ExpectRecordsDecodeAsTheReference(AdcsProfile(), 11, 4000);
}

}  // namespace
}  // namespace orvanta::test
