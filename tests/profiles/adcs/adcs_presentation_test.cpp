// What the ADCS program's window shows: cells of the catalogue, captions, value texts of the
// record at a navigator position, group titles, counters and chart sources.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/version.h"
#include "tests/profiles/adcs/adcs_capture_log.h"
#include "viewer/record_display.h"

namespace orvanta::test {
namespace {

using Place = std::pair<int, int>;  // option button x, y in twips

// The field grid as the window figure draws it: row y, then the slots of its three columns.
std::map<int, Place> GridFigure() {
    // Fifteen rows 240 twips apart, starting at y 120. The slots are not in row order (row 1320
    // holds 9, 13 and 28), but together they cover 0 to 44, each once: 45 slots.
    const std::vector<std::pair<int, std::array<int, 3>>> adcsRows = {
        {120, {0, 1, 2}},     {360, {3, 4, 5}},     {600, {6, 7, 8}},     {840, {10, 11, 12}},
        {1080, {14, 15, 16}}, {1320, {9, 13, 28}},  {1560, {25, 26, 27}}, {1800, {17, 18, 19}},
        {2040, {20, 22, 24}}, {2280, {29, 21, 23}}, {2520, {36, 38, 40}}, {2760, {44, 37, 39}},
        {3000, {30, 31, 32}}, {3240, {33, 34, 35}}, {3480, {41, 42, 43}},
    };
    // Five orbit rows continue the 240-twip spacing from y 4440 and hold slots 100 to 114 in
    // order, three to a row.
    const std::vector<std::pair<int, std::array<int, 3>>> orbitRows = {
        {4440, {100, 101, 102}}, {4680, {103, 104, 105}}, {4920, {106, 107, 108}},
        {5160, {109, 110, 111}}, {5400, {112, 113, 114}},
    };
    // Keyed by slot, so a slot listed twice would overwrite its first place and shrink the map;
    // the size check in the test catches that.
    std::map<int, Place> places;
    // ADCS columns stand 3480 twips apart, at x 120, 3600 and 7080.
    for (const auto& [y, slots] : adcsRows) {
        places[slots[0]] = {120, y};
        places[slots[1]] = {3600, y};
        places[slots[2]] = {7080, y};
    }
    for (const auto& [y, slots] : orbitRows) {
        // Orbit columns keep the same 3480-twip spacing, from x 11400. That lies past the
        // 10530-twip client width checked in ProfileConstantsAndWindowFigures.
        places[slots[0]] = {11400, y};
        places[slots[1]] = {14880, y};
        places[slots[2]] = {18360, y};
    }
    return places;
}

TEST(AdcsPresentation, CatalogueCellsStandWhereTheGridFigureSays) {
    const AdcsProfile profile;
    const std::map<int, Place> figure = GridFigure();
    // 45 ADCS slots plus 15 orbit slots give 60; any duplicate slot in the rows above makes this
    // fail.
    ASSERT_EQ(figure.size(), 60U);
    std::vector<int> slots;
    for (const FieldSpec& field : profile.Catalogue()) {
        slots.push_back(field.slot);
        // ASSERT rather than EXPECT, because figure.at on the next line would throw for a slot
        // missing from the figure.
        ASSERT_TRUE(figure.contains(field.slot)) << "slot " << field.slot;
        EXPECT_EQ(Place(field.x, field.y), figure.at(field.slot)) << "slot " << field.slot;
    }
    // std::map iterates in ascending key order, so this list is sorted. The comparison below
    // therefore also requires Catalogue to list its slots in ascending order, with none missing or
    // extra.
    std::vector<int> expectedSlots;
    for (const auto& entry : figure) {
        expectedSlots.push_back(entry.first);
    }
    EXPECT_EQ(slots, expectedSlots);  // 0 to 44, then 100 to 114, each once

    WindowState state;
    InitCells(profile, state);
    // Running to 120 also covers the gaps 45 to 99 and 115 to 120, where no cell may exist.
    for (int slot = 0; slot <= 120; ++slot) {
        EXPECT_EQ(state.HasCell(slot), figure.contains(slot)) << "slot " << slot;
    }
}

struct CaptionCase {
    int slot;
    const char* caption;
    const char* unit;
};

// A sample of slots. ADCS cells without a unit carry an empty string, while the orbit cells 100
// and up carry a single space.
const std::vector<CaptionCase> kCaptionCases = {
    {0, "Mag HMC5883L X", "nT"},     {6, "Gyro MPU3300 X", "d/s"}, {9, "MPU3300 Temp", "C"},
    {16, "Mag ADIS16448 Z", "nT"},   {17, "Fine Sun X", ""},       {20, "Coarse Sun -X", ""},
    {21, "Coarse Sun +Y", ""},       {25, "Magn Mix", ""},         {26, "Modeflag 1", ""},
    {29, "ADCS Inter Cnt", ""},      {30, "KF-Quart q1", ""},      {35, "Gyro-Quart q3", ""},
    {39, "Coarse Sun Temp +Z", "C"}, {41, "Latitude", "deg"},      {42, "Longitude", "deg"},
    {43, "Altitude", "km"},          {44, "Fine Sun Temp", "C"},   {100, "Year", " "},
    {108, "Velocity vZ", " "},       {112, "OEV omega", " "},      {114, "OEV theta", " "},
};

TEST(AdcsPresentation, UnitsFromTheStartCaptionsFromWriteCaptions) {
    const AdcsProfile profile;
    WindowState state;
    InitCells(profile, state);
    for (const CaptionCase& c : kCaptionCases) {
        // cells is indexed directly by slot number, so slot 100 is element 100.
        const FieldCell& cell = state.cells.at(static_cast<std::size_t>(c.slot));
        // After InitCells only the unit is final; the caption still holds the placeholder until
        // WriteCaptions runs.
        EXPECT_EQ(cell.caption, "Option1") << "slot " << c.slot;
        EXPECT_EQ(cell.unitText, c.unit) << "slot " << c.slot;
    }
    // A marker value: if WriteCaptions rewrote units, this text would be replaced.
    state.cells[0].unitText = "changed";
    WriteCaptions(profile, state);
    // The second call must leave the same captions, so repeated writes are harmless.
    WriteCaptions(profile, state);  // again, as every File > Open does
    for (const CaptionCase& c : kCaptionCases) {
        EXPECT_EQ(state.cells.at(static_cast<std::size_t>(c.slot)).caption, c.caption);
    }
    EXPECT_EQ(state.cells[0].unitText, "changed");  // WriteCaptions writes no units
}

// A capture of 5 ADCS and 2 orbit frames, mixed. ADCS record n holds 4n in slot 0, orbit
// record n the year 16 + n and Position X = n.
struct FiveAndTwo {
    LoadedProfile loaded;
    // Each ADCS receive-time line with its trailing CR; element n-1 belongs to ADCS record n.
    std::vector<std::string> adcsTimes;

    FiveAndTwo() {
        CaptureLogText log;
        int adcs = 0;
        int orbit = 0;
        // A and O interleave in the log, yet each table numbers its records on its own: ADCS
        // records 1 to 5 and orbit records 1 to 2.
        for (const char kind : std::string("AOAAOAA")) {
            if (kind == 'A') {
                ++adcs;
                // Writes n at offset 6; slot 0 shows 4n, so ADCS record 3 shows "12".
                adcsTimes.push_back(log.Add(AdcsTestFrame().Put(6, Le16(adcs))) + "\r");
            } else {
                ++orbit;
                TestFrame frame = OrbitTestFrame();
                // The first byte is 16 + n, so Year (slot 100) shows "17" for orbit record 1 and
                // "18" for record 2.
                frame.Put(6, {static_cast<std::uint8_t>(16 + orbit), 7, 27, 21, 14, 48});
                // Position X (slot 103) gets n as a float, shown with two decimals, e.g. "2.00".
                log.Add(frame.PutFloat(16, static_cast<float>(orbit)));
            }
        }
        loaded.Read(log.Text());
    }
};

struct PositionCase {
    std::int32_t position;
    const char* slot0;    // ADCS record `position`, or empty
    const char* slot100;  // orbit record `position`, or empty
    const char* slot103;
    int adcsTime;  // index into adcsTimes, -1 for an empty receive time
    const char* note;
};

TEST(AdcsPresentation, ShowRecordShowsEachTableUpToItsCount) {
    FiveAndTwo capture;
    LoadedProfile& loaded = capture.loaded;
    ASSERT_EQ(loaded.Adcs().Count(), 5);
    ASSERT_EQ(loaded.Orbit().Count(), 2);
    // In this order, so each row must also clear what the row before it showed.
    const std::vector<PositionCase> cases = {
        {2, "8", "18", "2.00", 1, "both tables hold record 2"},
        {3, "12", "", "", 2, "orbit cells empty above the orbit count"},
        {1, "4", "17", "1.00", 0, "first records"},
        {5, "20", "", "", 4, "last ADCS record"},
        {6, "", "", "", -1, "above both counts"},
        {2, "8", "18", "2.00", 1, "back to record 2"},
        {0, "", "", "", -1, "no record 0"},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position) + ": " + c.note);
        // The same state is reused across cases, so any text a previous position left behind would
        // show up here.
        ShowRecord(loaded.profile, loaded.state, loaded.tables, c.position);
        EXPECT_EQ(loaded.Shown(0), c.slot0);
        EXPECT_EQ(loaded.Shown(100), c.slot100);
        EXPECT_EQ(loaded.Shown(103), c.slot103);
        // The receive time follows the ADCS table only; it is empty whenever no ADCS record exists
        // at the position.
        EXPECT_EQ(loaded.state.rxTimeText, c.adcsTime < 0 ? "" : capture.adcsTimes[c.adcsTime]);
        // A cell must be empty exactly when its table has no record at the position. Slots below
        // 100 follow ADCS, 100 and up follow orbit. At position 3, ADCS (count 5) is shown and
        // orbit (count 2) is blank.
        const bool adcsShown = *c.slot0 != '\0';
        const bool orbitShown = *c.slot100 != '\0';
        for (const FieldSpec& field : loaded.profile.Catalogue()) {
            EXPECT_EQ(loaded.Shown(field.slot).empty(),
                      !(field.slot < 100 ? adcsShown : orbitShown))
                << "slot " << field.slot;
        }
    }
}

TEST(AdcsPresentation, DecimalCommaInNumberTextsOnly) {
    TestFrame adcs = AdcsTestFrame();
    // Offset 6 holds 1024, which slot 0 shows as "4096". The expected texts of the other patched
    // slots are listed in cases below.
    adcs.Put(6, Le16(1024)).Put(24, Le16(100)).Put(32, Le16(1000)).Put(57, {0x01, 0x02, 0x03});
    TestFrame orbit = OrbitTestFrame();
    // Bytes 00 00 80 3F at offset 16 are the little-endian float 1.0, shown in slot 103 as "1,00".
    orbit.Put(6, {17, 7, 27, 21, 14, 48}).Put(16, {0x00, 0x00, 0x80, 0x3F}).PutFloat(24, 0.1F);
    CaptureLogText log;
    log.Add(adcs);
    log.Add(orbit);
    LoadedProfile loaded;
    loaded.Read(log.Text());
    // Set before ShowRecord, which formats the texts.
    loaded.state.decimalSeparator = ',';
    ShowRecord(loaded.profile, loaded.state, loaded.tables, 1);
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "4096"}, {9, "7,39"}, {13, "73,90"}, {26, "1023"},
        {27, "0"},   {100, "17"}, {103, "1,00"}, {104, "0,10"},
    };
    for (const auto& [slot, text] : cases) {
        EXPECT_EQ(loaded.Shown(slot), text) << "slot " << slot;
    }
}

struct SlotRuleCase {
    int slot;
    const char* title;
    // nullopt where the slot has no counter or chart source.
    std::optional<std::int32_t> total;
    std::optional<ChartSourceInfo> chart;
};

// The group title splits only at 100, so -1 and 45 to 99 still get the ADCS title. Counters and
// chart sources exist only for catalogue slots 0 to 44 and 100 to 114.
TEST(AdcsPresentation, GroupTitleCounterAndChartSourcePerSlot) {
    FiveAndTwo capture;
    const LoadedProfile& loaded = capture.loaded;
    // ADCS charts label points from the receive-time line and write settings; orbit charts label
    // from satellite time and do not.
    const ChartSourceInfo adcs{AdcsProfile::kAdcsTable, LabelSource::RxTimeLine, true};
    const ChartSourceInfo orbit{AdcsProfile::kOrbitTable, LabelSource::SatTime, false};
    const std::vector<SlotRuleCase> cases = {
        {0, "OBC ADCS Parameter", 5, adcs},
        {15, "OBC ADCS Parameter", 5, adcs},
        {44, "OBC ADCS Parameter", 5, adcs},
        {45, "OBC ADCS Parameter", std::nullopt, std::nullopt},
        {50, "OBC ADCS Parameter", std::nullopt, std::nullopt},
        {99, "OBC ADCS Parameter", std::nullopt, std::nullopt},
        {100, "OBC Orbital Parameter", 2, orbit},
        {114, "OBC Orbital Parameter", 2, orbit},
        {115, "OBC Orbital Parameter", std::nullopt, std::nullopt},
        {-1, "OBC ADCS Parameter", std::nullopt, std::nullopt},
    };
    for (const SlotRuleCase& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        EXPECT_EQ(loaded.profile.GroupTitle(c.slot), c.title);
        // The total is the Count of the slot's table: 5 ADCS or 2 orbit records from FiveAndTwo.
        EXPECT_EQ(loaded.profile.CounterTotal(loaded.tables, c.slot), c.total);
        const auto chart = loaded.profile.ChartSource(c.slot);
        // ASSERT, so the dereferences below run only when both sides agree a source exists.
        ASSERT_EQ(chart.has_value(), c.chart.has_value());
        if (chart) {
            EXPECT_EQ(chart->table, c.chart->table);
            EXPECT_EQ(chart->labelFrom, c.chart->labelFrom);
            EXPECT_EQ(chart->writesSettings, c.chart->writesSettings);
        }
    }
}

TEST(AdcsPresentation, ProfileConstantsAndWindowFigures) {
    const AdcsProfile profile;
    const TableSet tables = profile.MakeTables();
    ASSERT_EQ(tables.size(), 2U);
    EXPECT_EQ(tables[0].Name(), "AdcsTable");
    EXPECT_EQ(tables[1].Name(), "OrbitTable");
    // 115 slots per table cover slot numbers 0 to 114, the LastSlot checked below.
    EXPECT_EQ(tables[0].SlotCount(), 115);
    EXPECT_EQ(tables[1].SlotCount(), 115);
    EXPECT_EQ(profile.ExportTable(), 0U);
    EXPECT_EQ(profile.ProgramName(), "orvanta1_adcs");
    EXPECT_EQ(profile.LastSlot(), 114);
    EXPECT_EQ(profile.ReportEnd(), 114);
    EXPECT_EQ(profile.DefaultSlot(), 15);
    EXPECT_EQ(profile.ReportRule(), std::string(60, '='));
    const std::string title = profile.ReportTitle();
    const std::string head = "Orvanta-1 OBC Telemetry Decoder   ";
    ASSERT_GT(title.size(), head.size());
    EXPECT_EQ(title.substr(0, head.size()), head);
    EXPECT_NE(title[head.size()], ' ');  // exactly three spaces before the maker's credit

    const WindowLayout& layout = profile.Layout();
    EXPECT_EQ(layout.caption, "Orvanta-1 ADCS Telemetry Decoder (Nortavel)");
    EXPECT_EQ(layout.clientWidth, 10530);
    EXPECT_EQ(layout.clientHeight, 9345);
    EXPECT_EQ(layout.groupTitle.objectName, "Label7");
    EXPECT_EQ(layout.groupTitle.rect, (TwipRect{3840, 3840, 2415, 255}));
    EXPECT_EQ(layout.groupTitle.pointSize, 9.75);
    EXPECT_TRUE(layout.groupTitle.bold);
    EXPECT_EQ(layout.groupTitle.color, kTitleBlue);
    EXPECT_EQ(layout.groupTitle.text, "");
    EXPECT_EQ(layout.rxTimeCaption.objectName, "Label4");
    EXPECT_EQ(layout.rxTimeCaption.text, "RX Time:");
    EXPECT_EQ(layout.rxTimeCaption.rect, (TwipRect{7320, 3840, 735, 255}));
    EXPECT_EQ(layout.rxTime.objectName, "Label3");
    EXPECT_EQ(layout.rxTime.rect, (TwipRect{8400, 3840, 2055, 255}));
    EXPECT_EQ(layout.rxTime.pointSize, 8.25);
    EXPECT_TRUE(layout.rxTime.bold);
    // The field frame spans x 120 to 10455, inside the 10530 client width, so the orbit columns at
    // 11400 and beyond fall outside it.
    EXPECT_EQ(layout.fieldFrame, (TwipRect{120, 4080, 10335, 4695}));
    EXPECT_EQ(layout.screenshotButton, (TwipRect{120, 8880, 495, 315}));
    EXPECT_EQ(layout.statusBox, (TwipRect{720, 8880, 7095, 285}));
    EXPECT_EQ(layout.counterBox, (TwipRect{8040, 8880, 1095, 285}));
    EXPECT_EQ(layout.navigator, (TwipRect{9240, 8880, 1215, 375}));
    // Unlike the beacon window, the ADCS layout has no lamps, separator line or satellite-time
    // labels.
    EXPECT_TRUE(layout.lamps.empty());
    EXPECT_FALSE(layout.separatorLine.has_value());
    EXPECT_FALSE(layout.satTime.has_value());
    EXPECT_FALSE(layout.satTimeCaption.has_value());
    // The About window shows the project's version and release date.
    EXPECT_EQ(layout.aboutVersion, orvanta::kVersion);
    EXPECT_EQ(layout.aboutDate, orvanta::kReleaseDate);
}

}  // namespace
}  // namespace orvanta::test
