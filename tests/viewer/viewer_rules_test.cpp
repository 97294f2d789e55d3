// The window's rules without widgets: the navigator, the highlighted field, the chart's
// divisions and type and the field selection, on batches loaded through Viewer::LoadList
// (the loading the command line uses too).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/capture_logs.h"
#include "tests/common/scratch_dir.h"
#include "viewer/viewer.h"

namespace orvanta::test {
namespace {

// Indexes the cells directly with the cast slot and does no range check, so callers pass only
// slots that exist in the window state.
std::string Value(const Viewer& viewer, int slot) {
    return viewer.State().cells[static_cast<std::size_t>(slot)].valueText;
}

// A cell counts as highlighted only when it is chosen and also carries the highlight fill; a
// chosen white cell or a highlight-filled unchosen cell does not count.
bool Highlighted(const Viewer& viewer, int slot) {
    const FieldCell& cell = viewer.State().cells[static_cast<std::size_t>(slot)];
    return cell.chosen && cell.valueFill == kHighlight;
}

// Six beacon records: payload modes A5, F0, 00, ...; quaternion #3 0.25, 0.5, ... 1.5.
class BeaconRulesTest : public ::testing::Test {
  protected:
    // Writes the log first, then BeginOpen, SetSelection and LoadList in that order. A failed
    // ASSERT here returns only from this helper, so the calling test carries on.
    void Load(const std::string& text) {
        const std::string path = (scratch_.Path() / "beacon.txt").string();
        ASSERT_TRUE(WriteFile(path, text));
        viewer_.BeginOpen();
        viewer_.SetSelection({path});
        ASSERT_TRUE(viewer_.LoadList());
    }
    // Builds records k = 1..6, taking modes[k - 1] as the first argument and 4096 * k as the
    // third. The tests expect 4096 to show as 0.250, so record 6's 24576 shows as 1.500.
    void SetUp() override {
        std::string text;
        const std::uint8_t modes[] = {0xA5, 0xF0, 0x00, 0x80, 0x10, 0x60};
        for (int k = 1; k <= 6; ++k) {
            text += FrameBlock(RxTime(0, k),
                               BeaconFrame(modes[k - 1], static_cast<std::uint8_t>(100 + k),
                                           static_cast<std::int16_t>(4096 * k)));
        }
        Load(text);
    }

    // The members are built in the order they are declared, so profile_ and scratch_ exist before
    // viewer_, which takes profile_ in its initializer.
    BeaconProfile profile_;
    testing::ScratchDir scratch_;
    Viewer viewer_{profile_, '.', "."};
};

// Slot 15 is the default choice after a load. The listed slots stay white and unchosen, so exactly
// the default is marked among them.
TEST_F(BeaconRulesTest, LoadShowsTheFirstRecordWithTheDefaultFieldHighlighted) {
    const WindowState& state = viewer_.State();
    EXPECT_EQ(state.counter, "#1 / 6");
    EXPECT_EQ(Value(viewer_, 0), "0xA5");
    EXPECT_EQ(Value(viewer_, 15), "0.250");
    EXPECT_EQ(viewer_.selectedSlot, 15);
    EXPECT_TRUE(Highlighted(viewer_, 15));
    for (int slot : {0, 7, 14, 16, 37}) {
        EXPECT_EQ(state.cells[static_cast<std::size_t>(slot)].valueFill, kWhite) << slot;
        EXPECT_FALSE(state.cells[static_cast<std::size_t>(slot)].chosen) << slot;
    }
    EXPECT_EQ(state.frameCaption, "ADCS Quart #3");
    EXPECT_TRUE(state.navigator.enabled);
    EXPECT_EQ(state.navigator.maximum, 6);
    ASSERT_EQ(state.chart.RowCount(), 6U);
    EXPECT_EQ(state.chart.DataText(5), "1.5");
    EXPECT_TRUE(state.chart.autoScale) << "100 rows or fewer scale themselves";
    EXPECT_EQ(state.chart.style, ChartStyle::Bars);
    EXPECT_EQ(state.chart.penWidth, 1.0F);
}

// Positions outside 1..6 are clamped: asking for 99 shows 6, while 0 and -5 both show 1. The
// counter and slot 15 follow the clamped position.
TEST_F(BeaconRulesTest, NavigatorKeepsToItsRangeAndSelectingAFieldKeepsTheRecord) {
    const WindowState& state = viewer_.State();
    for (const auto& [asked, shown, counter, quart] :
         std::vector<std::tuple<int, int, std::string, std::string>>{{2, 2, "#2 / 6", "0.500"},
                                                                     {99, 6, "#6 / 6", "1.500"},
                                                                     {0, 1, "#1 / 6", "0.250"},
                                                                     {-5, 1, "#1 / 6", "0.250"},
                                                                     {5, 5, "#5 / 6", "1.250"}}) {
        viewer_.MoveTo(asked);
        EXPECT_EQ(state.navigator.position, shown) << asked;
        EXPECT_EQ(state.counter, counter) << asked;
        EXPECT_EQ(Value(viewer_, 15), quart) << asked;
    }
    // Choosing another field keeps the current record (#5 from the last move). It moves the
    // highlight from 15 to 7 and recharts with slot 7's rows.
    viewer_.SelectField(7);
    EXPECT_EQ(state.counter, "#5 / 6");
    EXPECT_EQ(Value(viewer_, 15), "1.250");
    EXPECT_TRUE(Highlighted(viewer_, 7));
    EXPECT_FALSE(Highlighted(viewer_, 15));
    EXPECT_EQ(state.cells[15].valueFill, kWhite);
    EXPECT_EQ(state.frameCaption, "EPS Bat Volt (mV)");
    ASSERT_EQ(state.chart.RowCount(), 6U);
    EXPECT_EQ(state.chart.DataText(0), "2020");
}

// chart is a reference into State(), so each later check sees what SetBars and the reload did to
// the same object. Line style uses pen width 30 and bars use 1, while the plotted values stay
// equal.
TEST_F(BeaconRulesTest, BarsAndLineDrawTheSameRowsAndSurviveTheNextLoad) {
    const ChartModel& chart = viewer_.State().chart;
    const std::vector<double> rows = chart.values;
    viewer_.SetBars(false);
    EXPECT_EQ(chart.style, ChartStyle::Line);
    EXPECT_EQ(chart.penWidth, 30.0F);
    EXPECT_EQ(chart.values, rows);
    // No SetSelection happens between BeginOpen and LoadList here. The test expects the reload to
    // succeed and to keep the line style it had.
    viewer_.BeginOpen();
    ASSERT_TRUE(viewer_.LoadList());
    EXPECT_EQ(chart.style, ChartStyle::Line);
    EXPECT_EQ(chart.values, rows);
    viewer_.SetBars(true);
    EXPECT_EQ(chart.style, ChartStyle::Bars);
    EXPECT_EQ(chart.penWidth, 1.0F);
}

// Slot 57 lies beyond the record, so no slot up to LastSlot is highlighted. The unchanged revision
// after SetBars shows that the chart was not rebuilt. Navigation still works afterwards.
TEST_F(BeaconRulesTest, SlotBeyondTheRecordHighlightsAndChartsNothing) {
    const std::uint64_t revision = viewer_.State().chart.revision;
    viewer_.SelectField(57);
    EXPECT_EQ(viewer_.selectedSlot, 57);
    EXPECT_EQ(viewer_.State().frameCaption, "Option1");
    for (int slot = 0; slot <= profile_.LastSlot(); ++slot) {
        EXPECT_FALSE(Highlighted(viewer_, slot)) << slot;
    }
    viewer_.SetBars(false);
    EXPECT_EQ(viewer_.State().chart.revision, revision);
    viewer_.MoveTo(2);
    EXPECT_EQ(viewer_.State().counter, "#2 / 6");
}

// The test moves to record 4 first, so the return to position 1 after an empty load is visible.
// The counter reads "#1 / 0" while the maximum stays at 1 and the navigator is disabled.
TEST_F(BeaconRulesTest, LogWithoutRecordsRestsTheNavigatorAtOne) {
    viewer_.MoveTo(4);
    Load("no frames here\n");
    const WindowState& state = viewer_.State();
    EXPECT_FALSE(state.navigator.enabled);
    EXPECT_EQ(state.navigator.position, 1);
    EXPECT_EQ(state.navigator.maximum, 1);
    EXPECT_EQ(state.counter, "#1 / 0");
    EXPECT_TRUE(Value(viewer_, 15).empty());
    EXPECT_EQ(state.chart.RowCount(), 0U);
    EXPECT_EQ(state.frameCaption, "ADCS Quart #3");
}

// ADCS records one a second from 21:00:00, an orbit record every 50 of them.
void LoadAdcs(Viewer& viewer, const testing::ScratchDir& scratch, int records) {
    // Record i is stamped i / 60 minutes and i % 60 seconds. An orbit record follows every i
    // divisible by 50, which gives (records - 1) / 50 + 1 orbit rows: 120 records give 3, and 340
    // give 7 (from i = 0, 50, ..., 300).
    std::string text;
    for (int i = 0; i < records; ++i) {
        text += FrameBlock(RxTime(i / 60, i % 60), AdcsFrame(static_cast<std::int16_t>(i),
                                                             static_cast<std::int16_t>(i + 1)));
        if (i % 50 == 0) {
            text += FrameBlock(RxTime(i / 60, i % 60),
                               OrbitFrame(static_cast<std::uint8_t>(1 + i / 50)));
        }
    }
    const std::string path = (scratch.Path() / "adcs.txt").string();
    ASSERT_TRUE(WriteFile(path, text));
    viewer.BeginOpen();
    viewer.SetSelection({path});
    ASSERT_TRUE(viewer.LoadList());
}

// The division count is rows / 50, rounded to the nearest whole number with halves going to the
// even one. So 101 gives 2.02 and then 2, 125 gives 2.5 and then 2, 175 gives 3.5 and then 4, and
// 340 gives 6.8 and then 7. At 100 rows the chart still scales itself.
TEST(AdcsRules, ChartDivisionsFollowTheRowCountAndOrbitRowsKeepThem) {
    const AdcsProfile profile;
    testing::ScratchDir scratch;
    struct Case {
        int records;
        bool autoScale;
        int divisions;  // checked when not scaled automatically
    };
    // Past 100 rows: one division per 50 rows, halves to the even number.
    for (const Case& c : {Case{100, true, 0}, Case{101, false, 2}, Case{125, false, 2},
                          Case{175, false, 4}, Case{340, false, 7}}) {
        SCOPED_TRACE(c.records);
        Viewer viewer(profile, '.', ".");
        LoadAdcs(viewer, scratch, c.records);
        const ChartModel& chart = viewer.State().chart;
        ASSERT_EQ(chart.RowCount(), static_cast<std::size_t>(c.records));
        EXPECT_EQ(chart.autoScale, c.autoScale);
        if (!c.autoScale) {
            EXPECT_EQ(chart.divisionsPerTick, c.divisions);
            EXPECT_EQ(chart.divisionsPerLabel, c.divisions);
        }
    }
}

TEST(AdcsRules, OrbitFieldTitlesItsGroupAndCountsItsOwnTable) {
    const AdcsProfile profile;
    testing::ScratchDir scratch;
    Viewer viewer(profile, '.', ".");
    LoadAdcs(viewer, scratch, 340);
    const WindowState& state = viewer.State();
    EXPECT_EQ(state.frameCaption, "Mag ADIS16448 Y (nT)");
    EXPECT_EQ(state.groupTitle, "OBC ADCS Parameter");
    EXPECT_EQ(state.counter, "#1 / 340");
    viewer.SetBars(false);
    // Slot 100 belongs to the orbit table. The group title changes and the chart has 7 rows, but
    // the line style and the 7 label divisions are kept from the 340-row ADCS chart.
    viewer.SelectField(100);
    EXPECT_EQ(state.frameCaption, "Year ( )");
    EXPECT_EQ(state.groupTitle, "OBC Orbital Parameter");
    EXPECT_TRUE(Highlighted(viewer, 100));
    ASSERT_EQ(state.chart.RowCount(), 7U);
    EXPECT_EQ(state.chart.DataText(0), "17");
    EXPECT_EQ(state.chart.style, ChartStyle::Line) << "orbit rows keep the last settings";
    EXPECT_EQ(state.chart.divisionsPerLabel, 7);
    // The counter counts the 7 orbit rows, while the navigator's maximum stays at the ADCS table's
    // 340.
    viewer.MoveTo(3);
    EXPECT_EQ(state.counter, "#3 / 7");
    EXPECT_EQ(state.navigator.maximum, 340) << "the navigator's range is the ADCS table's";
    EXPECT_EQ(Value(viewer, 102), "3");
}

// The command line's tables-only load joins the same records and counts as the window's.
TEST(BatchLoading, TablesOnlyLoadJoinsWhatTheRefreshingLoadJoins) {
    const AdcsProfile profile;
    testing::ScratchDir scratch;
    Viewer window(profile, '.', ".");
    LoadAdcs(window, scratch, 120);
    Viewer tablesOnly(profile, '.', ".");
    tablesOnly.BeginOpen();
    tablesOnly.SetSelection(window.selectedLogs);
    std::vector<std::string> told;
    Viewer::LoadSettings settings;
    settings.tablesOnly = true;
    // The callback records each file read together with its decoded count. 120 ADCS records plus 3
    // orbit records give the expected 123.
    settings.fileRead = [&told](const std::string& path, const DecodedFile& file) {
        told.push_back(path + " " + std::to_string(file.counts.decoded));
    };
    ASSERT_TRUE(tablesOnly.LoadList(settings));
    EXPECT_EQ(told, std::vector<std::string>{window.selectedLogs.front() + " 123"});
    // The tables-only load must match the window's load table by table and in its status line.
    // Because it never refreshes, its chart stays empty.
    ASSERT_EQ(tablesOnly.Tables().size(), window.Tables().size());
    for (std::size_t i = 0; i < window.Tables().size(); ++i) {
        EXPECT_EQ(tablesOnly.Tables()[i].Count(), window.Tables()[i].Count()) << i;
    }
    EXPECT_EQ(tablesOnly.BatchCounts().decoded, window.BatchCounts().decoded);
    EXPECT_EQ(tablesOnly.State().statusLine, window.State().statusLine);
    EXPECT_EQ(tablesOnly.State().chart.RowCount(), 0U) << "no refresh, no chart";

    // A missing file makes LoadList return false, and the status line names the file.
    tablesOnly.BeginOpen();
    tablesOnly.SetSelection({(scratch.Path() / "missing.txt").string()});
    EXPECT_FALSE(tablesOnly.LoadList(settings));
    EXPECT_NE(tablesOnly.State().statusLine.find("missing.txt"), std::string::npos);
}

}  // namespace
}  // namespace orvanta::test
