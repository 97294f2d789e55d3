// The chart model after loading: rows made while a file is decoded are joined to the chart,
// and a refresh adds only the new records' rows. Whatever way the rows came, the model must
// equal one drawn from scratch over every record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/capture_logs.h"
#include "tests/common/scratch_dir.h"
#include "viewer/viewer.h"

namespace orvanta::test {
namespace {

// Row i of the chart as the values and texts of record i+1 of `table` give it.
void ExpectRowsOfEveryRecord(const ChartModel& chart, const RecordTable& table, int slot,
                             bool labelsFromSatTime) {
    ASSERT_EQ(chart.values.size(), static_cast<std::size_t>(table.Count()));
    ASSERT_EQ(chart.labels.size(), chart.values.size());
    for (std::int32_t n = 1; n <= table.Count(); ++n) {
        const auto row = static_cast<std::size_t>(n - 1);
        ASSERT_EQ(chart.values[row], table.Value(n, slot)) << "row " << row;
        const std::string text(labelsFromSatTime ? table.SatTime(n) : table.RxTimeLine(n));
        ASSERT_EQ(chart.labels[row].View(), text.substr(11, 8)) << "row " << row;
    }
}

std::string BeaconLog(int first, int frames) {
    std::string text;
    for (int i = 0; i < frames; ++i) {
        const int k = first + i;
        text += FrameBlock(RxTime(k / 60, k % 60),
                           BeaconFrame(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k),
                                       static_cast<std::int16_t>(100 * k)));
    }
    return text;
}

class ChartRowsTest : public ::testing::Test {
  protected:
    std::string Log(const std::string& name, const std::string& text) {
        const std::string path = (scratch_.Path() / name).string();
        testing::WriteBytes(path, text);
        return path;
    }
    testing::ScratchDir scratch_;
};

TEST_F(ChartRowsTest, BatchOfFilesGivesTheRowsOfEveryRecordInOrder) {
    const BeaconProfile profile;
    Viewer viewer(profile, '.', ".");
    const std::vector<std::string> logs = {Log("a.txt", BeaconLog(0, 7)), Log("b.txt", ""),
                                           Log("c.txt", BeaconLog(100, 5)),
                                           Log("d.txt", BeaconLog(200, 9))};
    viewer.BeginOpen();
    viewer.SetSelection(logs);
    ASSERT_TRUE(viewer.LoadList());
    const RecordTable& table = viewer.Tables()[BeaconProfile::kBeaconTable];
    ASSERT_EQ(table.Count(), 21);
    ExpectRowsOfEveryRecord(viewer.State().chart, table, 15, false);

    // Another field, then the first again: both drawn over every record.
    viewer.SelectField(7);
    ExpectRowsOfEveryRecord(viewer.State().chart, table, 7, false);
    viewer.SelectField(15);
    ExpectRowsOfEveryRecord(viewer.State().chart, table, 15, false);

    // A second batch starts from nothing: none of the first batch's rows stay.
    viewer.BeginOpen();
    viewer.SetSelection({Log("e.txt", BeaconLog(300, 4))});
    ASSERT_TRUE(viewer.LoadList());
    ASSERT_EQ(table.Count(), 4);
    ExpectRowsOfEveryRecord(viewer.State().chart, table, 15, false);
}

TEST_F(ChartRowsTest, FieldChosenBetweenFilesIsDrawnOverEveryRecord) {
    const BeaconProfile profile;
    Viewer viewer(profile, '.', ".");
    viewer.BeginOpen();
    viewer.SetSelection({Log("a.txt", BeaconLog(0, 6))});
    ASSERT_TRUE(viewer.LoadList());
    viewer.SelectField(7);  // the user picks another field before the next file comes

    FileDecoder& decoder = viewer.Decoder();
    const std::string next = Log("b.txt", BeaconLog(50, 3));
    viewer.BeginFile(next);
    ASSERT_TRUE(viewer.FinishFile(decoder.Decode(next)));
    const RecordTable& table = viewer.Tables()[BeaconProfile::kBeaconTable];
    ASSERT_EQ(table.Count(), 9);
    EXPECT_EQ(viewer.selectedSlot, 15);  // the refresh selects the default field again
    ExpectRowsOfEveryRecord(viewer.State().chart, table, 15, false);
}

// The refresh after every piece of a followed log selects the default field before the
// user's own comes back. Each field's rows are kept aside and extended rather than made anew
// (the chart then reads only the new rows: the row set stays), and still equal those of every
// record; a new batch keeps nothing.
TEST_F(ChartRowsTest, AlternatingFieldsKeepTheirRowsAcrossFiles) {
    const BeaconProfile profile;
    Viewer viewer(profile, '.', ".");
    const ChartModel& chart = viewer.State().chart;
    const RecordTable& table = viewer.Tables()[BeaconProfile::kBeaconTable];
    viewer.BeginOpen();
    viewer.SetSelection({Log("a.txt", BeaconLog(0, 6))});
    ASSERT_TRUE(viewer.LoadList());
    const std::uint64_t defaultRows = chart.rowSet;
    viewer.SelectField(7);
    const std::uint64_t chosenRows = chart.rowSet;
    EXPECT_NE(chosenRows, defaultRows);

    for (int file = 1; file <= 3; ++file) {
        SCOPED_TRACE(file);
        const std::string next = Log("piece" + std::to_string(file), BeaconLog(100 * file, file));
        viewer.BeginFile(next);
        ASSERT_TRUE(viewer.FinishFile(viewer.Decoder().Decode(next)));
        EXPECT_EQ(chart.rowSet, defaultRows);
        ExpectRowsOfEveryRecord(chart, table, 15, false);
        viewer.SelectField(7);
        EXPECT_EQ(chart.rowSet, chosenRows);
        ExpectRowsOfEveryRecord(chart, table, 7, false);
    }
    ASSERT_EQ(table.Count(), 12);

    // A third field takes the default field's place aside.
    viewer.SelectField(8);
    EXPECT_NE(chart.rowSet, chosenRows);
    ExpectRowsOfEveryRecord(chart, table, 8, false);
    viewer.SelectField(7);
    EXPECT_EQ(chart.rowSet, chosenRows);
    viewer.SelectField(15);
    EXPECT_NE(chart.rowSet, defaultRows);
    ExpectRowsOfEveryRecord(chart, table, 15, false);

    viewer.BeginOpen();
    viewer.SetSelection({Log("b.txt", BeaconLog(500, 4))});
    ASSERT_TRUE(viewer.LoadList());
    viewer.SelectField(7);
    EXPECT_NE(chart.rowSet, chosenRows);
    ExpectRowsOfEveryRecord(chart, table, 7, false);
}

TEST_F(ChartRowsTest, OrbitFieldLabelsComeFromTheSatelliteClock) {
    const AdcsProfile profile;
    Viewer viewer(profile, '.', ".");
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += FrameBlock(RxTime(1, i), AdcsFrame(static_cast<std::int16_t>(i), 3));
        if (i % 2 == 0) {
            text += FrameBlock(RxTime(2, i), OrbitFrame(static_cast<std::uint8_t>(i + 1)));
        }
    }
    viewer.BeginOpen();
    viewer.SetSelection({Log("a.txt", text), Log("b.txt", text)});
    ASSERT_TRUE(viewer.LoadList());
    ExpectRowsOfEveryRecord(viewer.State().chart, viewer.Tables()[AdcsProfile::kAdcsTable], 15,
                            false);
    viewer.SelectField(102);
    ExpectRowsOfEveryRecord(viewer.State().chart, viewer.Tables()[AdcsProfile::kOrbitTable], 102,
                            true);
}

}  // namespace
}  // namespace orvanta::test
