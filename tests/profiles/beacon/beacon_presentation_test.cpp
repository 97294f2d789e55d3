// The beacon grid, captions, lamps and record labels as the window state shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/profiles/beacon/beacon_capture.h"
#include "viewer/record_display.h"

namespace orvanta::test {
namespace {

// Each lamp follows one of the top four bits of slot 0: Shape1 bit 0x80 down to Shape4 bit 0x10,
// green if set, red if clear. 0xA5 is 1010 0101, so only Shape1 and Shape3 light.
TEST(BeaconPresentation, LampsFollowBitsOfSlotZero) {
    struct LampCase {
        std::uint8_t slot0;
        bool green[4];  // Shape1 (0x80) .. Shape4 (0x10)
    };
    const LampCase cases[] = {
        {0xA5, {true, false, true, false}},  // 165: the worked example
        {0x00, {false, false, false, false}},
        {0xF0, {true, true, true, true}},  // 240
        {0x10, {false, false, false, true}},
        {0x0F, {false, false, false, false}},  // low nibble lights nothing
    };
    BeaconRig rig;
    std::string text;
    // All five frames go into one load, so record i+1 carries cases[i].
    for (int i = 0; i < 5; ++i) {
        text += CaptureBlock(Patched(BaseFrame(), 6, {cases[i].slot0}), TimestampLine(i));
    }
    rig.Load(text);
    ASSERT_EQ(rig.Beacon().Count(), 5);
    // InitCells creates exactly four lamps.
    ASSERT_EQ(rig.state.lamps.size(), 4u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(static_cast<int>(cases[i].slot0));
        rig.Show(i + 1);
        for (int lamp = 0; lamp < 4; ++lamp) {
            EXPECT_EQ(rig.state.lamps[lamp].color, cases[i].green[lamp] ? kLampGreen : kLampRed)
                << "Shape" << lamp + 1;
        }
    }
}

TEST(BeaconPresentation, PositionWithoutRecordShowsEmptyBoxesAndGreyLamps) {
    BeaconRig rig;
    for (int lamp = 0; lamp < 4; ++lamp) {
        // Lamps are grey from InitCells, before any record is shown.
        EXPECT_EQ(rig.state.lamps[lamp].color, kLampGrey);  // before the first record
    }
    rig.Load(CaptureBlock(BaseFrame(), TimestampLine(1)));
    // 57 and 61 are cells that hold no field; the marker texts prove that blanking a position
    // never touches them.
    rig.state.cells.at(57).valueText = "57 untouched";
    rig.state.cells.at(61).valueText = "61 untouched";
    // Position 2 lies past the count of 1; 0 and -1 lie below the first record. All three show no
    // record.
    for (const std::int32_t position : {2, 0, -1}) {
        SCOPED_TRACE(position);
        // Showing record 1 first makes the blanking below clear texts and lamp colours that were
        // really set.
        rig.Show(1);
        ASSERT_EQ(rig.Text(0), "0xA5");
        ASSERT_EQ(rig.state.lamps[0].color, kLampGreen);
        rig.Show(position);
        for (int slot = 0; slot <= 37; ++slot) {
            EXPECT_EQ(rig.Text(slot), "") << "slot " << slot;
        }
        for (int lamp = 0; lamp < 4; ++lamp) {
            EXPECT_EQ(rig.state.lamps[lamp].color, kLampGrey);
        }
        EXPECT_EQ(rig.state.rxTimeText, "");
        EXPECT_EQ(rig.state.satTimeText, "");
        // The group title stays, even when no record is shown.
        EXPECT_EQ(rig.state.groupTitle, "Beacon Telemetry");
        EXPECT_EQ(rig.Text(57), "57 untouched");
        EXPECT_EQ(rig.Text(61), "61 untouched");
    }
}

TEST(BeaconPresentation, DecimalCommaInPlainAndFixedTexts) {
    BeaconRig rig;
    rig.state.decimalSeparator = ',';
    BeaconBytes frame = Patched(BaseFrame(), 8, {0x01});  // slot 2 = 6.4
    frame = Patched(frame, 26, {0x00, 0x20});             // slot 13 = 0.5
    frame = Patched(frame, 40, {0x00, 0x80});             // slot 20 = -182.04444...
    rig.Load(CaptureBlock(frame, TimestampLine(1)));
    rig.Show(1);
    // Only fixed-point texts take the comma; the hex text of slot 0 and the integer text of slot 5
    // keep their form.
    EXPECT_EQ(rig.Text(2), "6,40");
    EXPECT_EQ(rig.Text(13), "0,500");
    EXPECT_EQ(rig.Text(20), "-182,044");
    EXPECT_EQ(rig.Text(0), "0xA5");
    EXPECT_EQ(rig.Text(5), "12345");
}

TEST(BeaconPresentation, WriteCaptionsFillsFieldsAndTenUnitsAndKeepsPlaceholders) {
    BeaconRig rig;
    for (const FieldCell& cell : rig.state.cells) {
        if (cell.exists) {
            EXPECT_EQ(cell.caption, "Option1");
            EXPECT_EQ(cell.unitText, "");  // unit labels start empty
        }
    }
    // Exactly these ten slots carry a unit; every other existing cell must keep an empty unit.
    const std::map<int, std::string> units = {
        {2, "mA"}, {8, "mA"}, {9, "mA"},   {10, "mA"},  {7, "mV"},
        {11, "C"}, {12, "C"}, {20, "deg"}, {21, "deg"}, {22, "km"},
    };
    const std::map<int, std::string> someCaptions = {
        {0, "COM Payload Mode"},  {4, "COM ADF7021 ID"},   {10, "EPS 3.3V Curr"},
        {16, "ADCS Ang X"},       {19, "ADCS Mode"},       {24, "OBC Low Batt"},
        {31, "INMS Enable Stat"}, {33, "INMS cur Script"}, {37, "INMS Scr CRC"},
    };
    // The second round repeats WriteCaptions on already captioned cells and must give the same
    // result.
    for (int round = 0; round < 2; ++round) {  // writing again changes nothing
        WriteCaptions(rig.profile, rig.state);
        std::set<std::string> captions;
        for (int slot = 0; slot < static_cast<int>(rig.state.cells.size()); ++slot) {
            const FieldCell& cell = rig.state.cells[slot];
            // Field slots are 0 to 24 and 31 to 37, 32 in all; the other existing cells keep the
            // placeholder.
            const bool field = slot <= 24 || (slot >= 31 && slot <= 37);
            // Cells exist for 0 to 37 plus 57 and 61, which is 40, the catalogue size checked in
            // the next test.
            EXPECT_EQ(cell.exists, slot <= 37 || slot == 57 || slot == 61) << slot;
            if (!cell.exists) {
                continue;
            }
            if (field) {
                EXPECT_NE(cell.caption, "Option1") << slot;
                captions.insert(cell.caption);
            } else {
                EXPECT_EQ(cell.caption, "Option1") << slot;
            }
            const auto unit = units.find(slot);
            EXPECT_EQ(cell.unitText, unit == units.end() ? "" : unit->second) << slot;
        }
        // 32 distinct captions for 32 field slots means no two fields share a caption.
        EXPECT_EQ(captions.size(), 32u);  // all distinct
        for (const auto& [slot, caption] : someCaptions) {
            EXPECT_EQ(rig.state.cells[slot].caption, caption);
        }
    }
}

TEST(BeaconPresentation, CatalogueMatchesTheGridAndOffWindowCells) {
    // Rows of the grid (option button y) with the slots of columns x = 120, 3600, 7080.
    const std::map<int, std::vector<int>> grid = {
        {480, {0, 1, 2}},     {720, {3, 4, 5}},     {960, {6}},           {1320, {7, 8, 24}},
        {1560, {9, 10, 11}},  {1800, {12, 19, 23}}, {2160, {13, 14, 15}}, {2400, {16, 17, 18}},
        {2640, {20, 21, 22}}, {3000, {31, 32, 35}}, {3240, {33, 34, 37}}, {3480, {36}},
    };
    // Off-window cells sit at x 11520 or 11760, beyond the client width, with no caption.
    const std::map<int, std::pair<int, int>> offWindow = {
        {25, {11760, 7200}}, {26, {11520, 2640}}, {27, {11760, 7680}}, {28, {11760, 7440}},
        {29, {11520, 2880}}, {30, {11760, 7920}}, {57, {11760, 8160}}, {61, {11520, 3840}},
    };
    const int columns[] = {120, 3600, 7080};
    BeaconProfile profile;
    const WindowLayout& layout = profile.Layout();
    std::map<int, const FieldSpec*> bySlot;
    for (const FieldSpec& field : profile.Catalogue()) {
        bySlot[field.slot] = &field;
    }
    // 32 grid slots plus 8 off-window slots.
    ASSERT_EQ(bySlot.size(), 40u);
    for (const auto& [y, slots] : grid) {
        for (std::size_t col = 0; col < slots.size(); ++col) {
            const FieldSpec& field = *bySlot.at(slots[col]);
            EXPECT_EQ(field.x, columns[col]) << field.slot;
            EXPECT_EQ(field.y, y) << field.slot;
            EXPECT_TRUE(field.holdsField);
            // Slot 16 is excepted because its unit label sits far outside the window, as the last
            // check shows.
            if (field.slot != 16) {
                EXPECT_LE(field.UnitRect().left + field.UnitRect().width, layout.clientWidth);
            }
        }
    }
    for (const auto& [slot, place] : offWindow) {
        const FieldSpec& field = *bySlot.at(slot);
        EXPECT_EQ(std::pair(field.x, field.y), place) << slot;
        EXPECT_GE(field.x, layout.clientWidth) << slot;
        EXPECT_EQ(field.caption, "") << slot;
        // Slots 25 to 30 still count as fields though they are off-window; only 57 and 61 do not.
        EXPECT_EQ(field.holdsField, slot != 57 && slot != 61) << slot;
    }
    EXPECT_EQ(bySlot.at(16)->UnitRect(), (TwipRect{14400, 3360, 375, 255}));
}

}  // namespace
}  // namespace orvanta::test
