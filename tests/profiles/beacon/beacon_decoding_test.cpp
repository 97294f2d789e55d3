// Beacon frames read from capture-log text into the BeaconTable, checked against the worked
// values of the beacon value table.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/byte_codecs.h"
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/reference_decoder.h"
#include "tests/profiles/beacon/beacon_capture.h"

namespace orvanta::test {
namespace {

struct SlotCase {
    const char* source;  // where the expected value comes from
    std::size_t offset;
    std::initializer_list<std::uint8_t> bytes;
    int slot;
    double value;      // compared exactly: the order of the steps decides the last bits
    const char* text;  // ShowRecord's text with '.'
};

// clang-format off
const SlotCase kSlotCases[] = {
    {"byte 15 = 0 gives slot 6 = 0", 15, {0x00}, 6, 0, "0"},
    {"byte 15 = 200 gives -200", 15, {200}, 6, -200, "-200"},
    {"byte 15 = 87 gives -87, shown plain", 15, {87}, 6, -87, "-87"},
    {"byte 17 = 0xFF (ReadS8 -1) x 25", 17, {0xFF}, 8, -25, "-25"},
    {"byte 17 = 0x80 (ReadS8 -128) x 25", 17, {0x80}, 8, -3200, "-3200"},
    {"byte 8 = 255: (255 x 16) / 2.5", 8, {0xFF}, 2, 1632, "1632.00"},
    {"byte 8 = 1: (1 x 16) / 2.5, Fixed2", 8, {0x01}, 2, 6.4, "6.40"},
    {"byte 16 = 255: 255 x 20 mV", 16, {0xFF}, 7, 5100, "5100"},
    {"byte 18 = 255: 255 x 10 mA", 18, {0xFF}, 9, 2550, "2550"},
    {"bytes 20-21 F0 FF (-16) / 16", 20, {0xF0, 0xFF}, 11, -1, "-1.00"},
    {"bytes 26-27 = 8192: 8192 / 16384, Fixed3", 26, {0x00, 0x20}, 13, 0.5, "0.500"},
    {"bytes 32-33 = 16384: (16384 / 32768) x 57.2958", 32, {0x00, 0x40}, 16, 28.6479, "28.648"},
    {"bytes 38-39 F6 FF: ADCS Mode -10 in the Hex rule", 38, {0xF6, 0xFF}, 19, -10, "0xFFFFFFF6"},
    {"bytes 40-41 00 80: -32768 / 180, unfolded", 40, {0x00, 0x80}, 20, -182.04444444444445, "-182.044"},
    {"bytes 42-43 FF 7F: 32767 / 360", 42, {0xFF, 0x7F}, 21, 91.01944444444445, "91.019"},
    {"bytes 44-45 FF FF: (65535 x 20) / 1000, product first", 44, {0xFF, 0xFF}, 22, 1310.7, "1310.700"},
    {"bytes 11-14 00 00 00 80: ReadU32 keeps 2^31", 11, {0x00, 0x00, 0x00, 0x80}, 5, 2147483648.0, "2147483648"},
    {"bytes 11-14 FF FF FF FF: ReadU32 keeps 2^32 - 1", 11, {0xFF, 0xFF, 0xFF, 0xFF}, 5, 4294967295.0, "4294967295"},
    {"byte 6 = 0xA5: slot 0 = 165", 6, {0xA5}, 0, 165, "0xA5"},
    {"byte 7 = 0: HexPrefixed zero", 7, {0x00}, 1, 0, "0x0"},
    {"byte 51 = 3: GPS Power Stat", 51, {0x03}, 23, 3, "3"},
    {"byte 61 = 1: True", 61, {0x01}, 31, 1, "True"},
    {"byte 65 = 2: True", 65, {0x02}, 35, 2, "True"},
    {"byte 66 = 0: False", 66, {0x00}, 36, 0, "False"},
    {"byte 67 = 255: True", 67, {0xFF}, 37, 255, "True"},
    {"byte 62 = 2: INMS Power On shows the number", 62, {0x02}, 32, 2, "2"},
    {"byte 64 = 255: INMS Cur Seq", 64, {0xFF}, 34, 255, "255"},
};
// clang-format on

TEST(BeaconDecoding, SlotValuesAndTextsFollowTheValueTable) {
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(c.source);
        BeaconRig rig;
        rig.Load(CaptureBlock(Patched(BaseFrame(), c.offset, c.bytes), TimestampLine(3)),
                 /*withLog=*/false);
        ASSERT_EQ(rig.Beacon().Count(), 1);
        EXPECT_EQ(rig.Beacon().Value(1, c.slot), c.value);
        rig.Show(1);
        EXPECT_EQ(rig.Text(c.slot), c.text);
    }
}

TEST(BeaconDecoding, RecordCarriesReceiveAndSatelliteTime) {
    BeaconRig rig;
    rig.Load(CaptureBlock(BaseFrame(), TimestampLine(3)));
    ASSERT_EQ(rig.Beacon().Count(), 1);
    // The whole timestamp line, its CR included; bytes 53-59 E1 07 07 1B 15 0E 30.
    EXPECT_EQ(rig.Beacon().RxTimeLine(1), TimestampLine(3) + "\r");
    EXPECT_EQ(rig.Beacon().SatTime(1), "2017-07-27 21:14:48");
    rig.Show(1);
    EXPECT_EQ(rig.state.rxTimeText, TimestampLine(3) + "\r");
    EXPECT_EQ(rig.state.satTimeText, "2017-07-27 21:14:48");
    EXPECT_EQ(rig.state.groupTitle, "Beacon Telemetry");
}

TEST(BeaconDecoding, OtherLengthsAndSignaturesChangeNothing) {
    struct Ignored {
        const char* what;
        int pduLength;
        std::uint8_t byte4, byte5;
    };
    const Ignored cases[] = {
        {"length 81", 81, 0xAA, 0xA1},
        {"length 79", 79, 0xAA, 0xA1},
        {"byte 5 = 0xA2", 80, 0xAA, 0xA2},
        {"byte 4 = 0xAB", 80, 0xAB, 0xA1},
    };
    for (const Ignored& c : cases) {
        SCOPED_TRACE(c.what);
        BeaconRig rig;
        rig.Load(CaptureBlock(Patched(BaseFrame(), 4, {c.byte4, c.byte5}), TimestampLine(1),
                              c.pduLength));
        EXPECT_EQ(rig.Beacon().Count(), 0);
        EXPECT_TRUE(rig.log.lines.empty());
    }
}

TEST(BeaconDecoding, ThreeFramesGiveThreeRecordsInOrderAndThreeLogLines) {
    BeaconRig rig;
    std::string text;
    BeaconBytes frames[3];
    for (int i = 0; i < 3; ++i) {
        frames[i] = Patched(BaseFrame(), 7, {static_cast<std::uint8_t>(i + 1)});
        text += CaptureBlock(frames[i], TimestampLine(10 + i));
    }
    rig.Load(text);

    ASSERT_EQ(rig.Beacon().Count(), 3);
    ASSERT_EQ(rig.log.lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.Beacon().Value(i + 1, 1), i + 1);
        EXPECT_EQ(rig.Beacon().RxTimeLine(i + 1), TimestampLine(10 + i) + "\r");
        // "80 | ", then every byte as two upper-case digits and a blank, then CR LF.
        std::string expected = "80 | ";
        for (const std::uint8_t b : frames[i]) {
            expected += HexByte(b) + " ";
        }
        expected += "\r\n";
        EXPECT_EQ(rig.log.lines[i], expected);
        EXPECT_EQ(rig.log.lines[i].size(), 5u + 80u * 3u + 2u);
        // Nothing in the frame writes slots 25 to 30.
        for (int slot = 25; slot <= 30; ++slot) {
            EXPECT_EQ(rig.Beacon().Value(i + 1, slot), 0) << "slot " << slot;
        }
    }
    // Every slot counts and charts the beacon table.
    for (const int slot : {0, 15, 37, 57}) {
        EXPECT_EQ(rig.profile.CounterTotal(rig.tables, slot), 3);
        const auto source = rig.profile.ChartSource(slot);
        ASSERT_TRUE(source.has_value());
        EXPECT_EQ(source->table, BeaconProfile::kBeaconTable);
        EXPECT_EQ(source->labelFrom, LabelSource::RxTimeLine);
        EXPECT_TRUE(source->writesSettings);
    }
}

TEST(BeaconDecoding, BlockCutShortDecodesTheStaleBytesOfTheBuffer) {
    BeaconRig rig;
    const BeaconBytes first = Patched(BaseFrame(), 44, {0xFF, 0xFF});
    // The second block carries only bytes 0 to 31; the rest stays from the first frame.
    const BeaconBytes second = Patched(BaseFrame(), 6, {0x00});
    rig.Load(CaptureBlock(first, TimestampLine(1)) +
             CaptureBlock(second, TimestampLine(2), 80, 32));
    ASSERT_EQ(rig.Beacon().Count(), 2);
    EXPECT_EQ(rig.Beacon().Value(2, 0), 0);        // from the second block
    EXPECT_EQ(rig.Beacon().Value(2, 22), 1310.7);  // bytes 44-45 of the first
}

// Records keep their frame's bytes and decode when read: every slot read back from the table
// (one slot at a time and the whole record) must equal the row-by-row reference decoding, bit
// for bit, for frames of random and extreme bytes, including the bytes past the frame that a
// record keeps and the slots whose conversion overflows.
TEST(BeaconDecoding, RecordsReadBackAsTheReferenceDecodesTheirFrames) {
    testing::ExpectRecordsDecodeAsTheReference(BeaconProfile(), 10, 3000);
}

}  // namespace
}  // namespace orvanta::test
