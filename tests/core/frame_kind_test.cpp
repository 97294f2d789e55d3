// A frame kind that no program has, stated purely as data inside the test: a table and a
// FrameKind entry. A capture log goes through the real reader and the generic engine; the
// decoded values, the grid, the CSV header and the field list all follow from the table.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_table.h"
#include "core/telemetry_profile.h"
#include "outputs/csv_export.h"
#include "sources/capture_log/capture_log_reader.h"
#include "tests/common/capture_log_text.h"
#include "tests/common/reference_decoder.h"
#include "viewer/record_display.h"

namespace orvanta::test {
namespace {

using enum ReadAs;
using enum DisplayFormat;

double Halved(double value) {
    return value / 2;
}

// clang-format off
constexpr FieldRow kHousekeepingRows[] = {
    // slot offset read calibration                  caption          unit   format     key                  description
    {0, 6,  U16,     Calibrate(Times(5), Over(100)), "Bus Volt",      "V",   Fixed2,    "bus_volt",          "voltage of the main bus"},
    {1, 8,  S8,      Calibrate(Times(-300)),         "Panel +X Temp", "C",   Plain,     "panel_plus_x_temp", "temperature of the +X panel"},
    {2, 9,  FloatLE, kAsRead,                        "Spin Rate",     "rpm", Fixed3,    "spin_rate",         "spin of the satellite", Halved},
    {3, 13, Byte,    kAsRead,                        "Heater On",     "",    TrueFalse, "heater_on",         "whether the heater runs"},
    {4, 0,  None,    kAsRead,                        "",              "",    Plain},
};
// clang-format on

constexpr FrameKind kKinds[] = {
    {.name = "HousekeepingFrame",
     .key = "housekeeping",
     .length = 40,
     .signature = {0x3C, 0xC3},
     .rows = kHousekeepingRows,
     .tableName = "HousekeepingTable",
     .groupTitle = "Housekeeping",
     .firstSlot = 0,
     .lastSlot = 4,
     .products = ProductRange::ReadWidth,
     .writesFrameLog = true},
};

// clang-format off
constexpr FieldPlace kPlaces[] = {
    {0, 120, 120},
    {1, 120, 360},
    {2, 120, 600},
    {3, 120, 840},
    {4, 120, 1080},
};
// clang-format on

TelemetryProfile MadeUpProfile() {
    WindowLayout layout;
    layout.places = kPlaces;
    return TelemetryProfile(
        {.programName = "made_up", .kinds = MakeKindSet<kKinds>(), .reportTitle = "Made up"},
        layout);
}

TestFrame Housekeeping(int busRaw, std::uint8_t panel, float spin, std::uint8_t heater) {
    TestFrame frame(40, 0x3C, 0xC3);
    frame.Put(6, Le16(busRaw)).Put(8, {panel}).PutFloat(9, spin).Put(13, {heater});
    return frame;
}

TEST(MadeUpFrameKind, DecodesShowsExportsAndListsFromItsTableAlone) {
    const TelemetryProfile profile = MadeUpProfile();
    CaptureLogText log;
    log.Add(Housekeeping(1234, 0xFE, 3.5F, 1));    // 1234 x 5 / 100; -2 x -300; 3.5 / 2
    log.Add(TestFrame(40, 0x3C, 0xC4));            // another signature: not this kind
    log.Add(Housekeeping(65535, 0x70, -1.0F, 0));  // 0x70 = 112: 112 x -300 leaves 16 bits

    TableSet tables = profile.MakeTables();
    FrameLogLines frameLog;
    ProfileFrameHandler handler(profile, tables, &frameLog);
    // Told of decoded frames only, with all their bytes and the record each became.
    struct Told final : DecodedFrameSink {
        std::vector<std::string> frames;
        void OnDecodedFrame(const FrameContext& context, std::size_t table,
                            std::int32_t record) override {
            frames.push_back(std::to_string(table) + " " + std::to_string(record) + " " +
                             context.FrameHexText().substr(18, 5) + " " +
                             std::to_string(context.PduLength));
        }
    } told;
    handler.TellDecodedFrames(&told);
    CaptureLogReader reader;
    reader.ReadText(log.Text(), handler);
    EXPECT_EQ(told.frames, (std::vector<std::string>{"0 1 D2 04 40", "0 2 FF FF 40"}));

    EXPECT_EQ(FramesLine(handler.Counts()),
              "Frames: 3 read, 2 decoded, 1 of other kinds, 0 incomplete");
    ASSERT_EQ(tables.size(), 1U);
    const RecordTable& table = tables[0];
    EXPECT_EQ(table.Name(), "HousekeepingTable");
    EXPECT_EQ(table.SlotCount(), 5);
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Value(1, 0), 6170.0 / 100);
    EXPECT_EQ(table.Value(1, 1), 600);
    EXPECT_EQ(table.Value(1, 2), 1.75);
    EXPECT_EQ(table.Value(1, 3), 1);
    EXPECT_EQ(table.Value(2, 0), 327675.0 / 100);
    EXPECT_EQ(table.Value(2, 1), 0);  // the product left the width of the read
    EXPECT_EQ(table.Value(2, 2), -0.5);
    EXPECT_EQ(table.RxTimeLine(1), CaptureLogText::TimeLine(0) + "\r");  // kept as read
    EXPECT_EQ(table.RxTimeLine(2), CaptureLogText::TimeLine(2) + "\r");
    EXPECT_EQ(frameLog.lines.size(), 2U);
    EXPECT_EQ(profile.LastSlot(), 4);
    EXPECT_EQ(profile.CounterTotal(tables, 3), 2);
    EXPECT_EQ(profile.GroupTitle(2), "Housekeeping");
    testing::ExpectRecordsDecodeAsTheReference(profile, 5, 200);

    // The grid: captions and units from the table, value texts in each row's format.
    WindowState state;
    InitCells(profile, state);
    WriteCaptions(profile, state);
    ShowRecord(profile, state, tables, 1);
    ASSERT_EQ(state.cells.size(), 5U);
    const std::vector<std::string> captions{"Bus Volt", "Panel +X Temp", "Spin Rate", "Heater On",
                                            std::string(kOptionPlaceholder)};
    const std::vector<std::string> texts{"61.70", "600", "1.750", "True", "0"};
    const std::vector<std::string> units{"V", "C", "rpm", "", ""};
    for (std::size_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(state.cells[slot].caption, captions[slot]) << slot;
        EXPECT_EQ(state.cells[slot].valueText, texts[slot]) << slot;
        EXPECT_EQ(state.cells[slot].unitText, units[slot]) << slot;
    }
    EXPECT_EQ(state.rxTimeText, CaptureLogText::TimeLine(0) + "\r");

    // The exports' texts come from the profile alone and are the grid's.
    FieldTexts fields = profile.Captions('.');
    profile.ShowValues(fields, tables, 1);
    ASSERT_EQ(fields.cells.size(), 5U);
    for (std::size_t slot = 0; slot < 5; ++slot) {
        EXPECT_TRUE(fields.cells[slot].exists) << slot;
        EXPECT_EQ(fields.cells[slot].caption, captions[slot]) << slot;
        EXPECT_EQ(fields.cells[slot].value, texts[slot]) << slot;
        EXPECT_EQ(fields.cells[slot].unit, units[slot]) << slot;
    }

    std::string csv;
    AppendCsv(csv, profile, tables, fields);
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
              "Bus Volt;Panel +X Temp;Spin Rate;Heater On;Option1;\r\n");

    EXPECT_EQ(FieldListText(profile),
              "housekeeping\t0\tbus_volt\tBus Volt\tV\tfixed2\tvoltage of the main bus\n"
              "housekeeping\t1\tpanel_plus_x_temp\tPanel +X Temp\tC\tplain\t"
              "temperature of the +X panel\n"
              "housekeeping\t2\tspin_rate\tSpin Rate\trpm\tfixed3\tspin of the satellite\n"
              "housekeeping\t3\theater_on\tHeater On\t\ttrue_false\twhether the heater runs\n");
}

// Frames made through the same table (as the sample generator makes them) read back as the
// values put in, held to the range of each read; a row's finishing hook is not undone.
TEST(MadeUpFrameKind, EncodedFieldsReadBackThroughTheTable) {
    const TelemetryProfile profile = MadeUpProfile();
    struct Case {
        int slot;
        double put;
        double read;
    };
    const Case cases[] = {
        {0, 61.7, 61.7}, {0, 5000, 3276.75},  // 65535 x 5 / 100 at most
        {1, 600, 600},   {1, -40000, 0},      // 127 x -300 leaves 16 bits
        {2, 3.5, 1.75},  {3, 1, 1},          {3, 300, 255},
    };
    for (const Case& c : cases) {
        FrameBytes frame{};
        frame[4] = 0x3C;
        frame[5] = 0xC3;
        EncodeField(*FindRow(kKinds[0], c.slot), c.put, frame);
        TableSet tables = profile.MakeTables();
        ASSERT_TRUE(profile.OnFrame(FrameContext{frame, 40, "rx"}, tables, nullptr));
        EXPECT_EQ(tables[0].Value(1, c.slot), c.read) << c.slot << " " << c.put;
    }
    EXPECT_EQ(FindRow(kKinds[0], 7), nullptr);
}

}  // namespace
}  // namespace orvanta::test
