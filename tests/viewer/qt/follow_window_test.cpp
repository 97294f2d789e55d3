// File > Follow: a capture log loaded, then followed while the test appends blocks to it,
// through the real menu, counter, navigator, chart and status line.
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <cstdio>

#include "profiles/beacon/beacon_profile.h"
#include "viewer/qt/chart_widget.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

std::string Block(int k) {
    return FrameBlock(RxTime(1, k), BeaconFrame(0xA5, static_cast<std::uint8_t>(100 + k),
                                                static_cast<std::int16_t>(1024 * k)));
}

class FollowWindowTest : public WindowFixture {
  protected:
    void SetUp() override { Start(profile_); }

    // Starts File > Follow on a log holding blocks 1..n and waits until they are shown.
    void Follow(int blocks) {
        std::string text;
        for (int k = 1; k <= blocks; ++k) {
            text += Block(k);
        }
        path_ = Log("pass.txt", text);
        chooser_->answers.push_back(std::vector<std::string>{path_});
        QSignalSpy shown(&window_->Follower(), &FollowController::PieceShown);
        Action("MenuFileFollow")->trigger();
        if (blocks > 0) {
            ASSERT_TRUE(shown.wait(5000));
        }
    }
    // Appends blocks first..last, the closing line of the last in a write of its own, and
    // waits until they are shown.
    void Append(int first, int last) {
        std::string text;
        for (int k = first; k <= last; ++k) {
            text += Block(k);
        }
        const std::size_t cut = text.rfind("\n", text.size() - 2) + 1;
        const auto total = static_cast<int>(viewer_->Tables()[0].Count()) + (last - first + 1);
        QSignalSpy shown(&window_->Follower(), &FollowController::PieceShown);
        std::FILE* file = std::fopen(path_.c_str(), "ab");
        std::fwrite(text.data(), 1, cut, file);
        std::fflush(file);
        QTest::qWait(50);
        std::fwrite(text.data() + cut, 1, text.size() - cut, file);
        std::fclose(file);
        for (int i = 0; i < 50 && viewer_->Tables()[0].Count() < total; ++i) {
            shown.wait(200);
        }
        ASSERT_EQ(viewer_->Tables()[0].Count(), total);
    }
    QString Counter() { return Child<QLineEdit>("Text2")->text(); }
    QString Status() {
        return Child<QLineEdit>("Text4")->toolTip();
    }  // the full text; the line shows it elided
    QScrollBar* Navigator() { return Child<QScrollBar>("HScroll1"); }
    ChartWidget* Chart() { return Child<ChartWidget>("MSChart1"); }

    BeaconProfile profile_;
    std::string path_;
};

TEST_F(FollowWindowTest, NewBlocksGrowCounterNavigatorChartAndStatus) {
    Follow(3);
    EXPECT_EQ(Counter(), "#1 / 3");
    EXPECT_EQ(Navigator()->maximum(), 3);
    EXPECT_EQ(Chart()->RowCount(), 3U);
    EXPECT_EQ(Status().toStdString(), path_ + ": followed; 0 records arrived");

    Append(4, 5);
    EXPECT_EQ(Counter(), "#1 / 5");  // the user's place is kept
    EXPECT_EQ(Navigator()->maximum(), 5);
    EXPECT_EQ(Chart()->RowCount(), 5U);
    EXPECT_EQ(viewer_->State().chart.labels[4].View(), "21:01:05");
    EXPECT_EQ(Status().toStdString(),
              path_ + ": followed; 2 records arrived, the last received 2017-07-27 21:01:05");

    // File > Open ends the follow: what is appended afterwards no longer arrives.
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{path_}));
    EXPECT_FALSE(window_->Follower().Following());
    EXPECT_EQ(Counter(), "#1 / 5");
    std::FILE* file = std::fopen(path_.c_str(), "ab");
    const std::string more = Block(6);
    std::fwrite(more.data(), 1, more.size(), file);
    std::fclose(file);
    QTest::qWait(500);
    EXPECT_EQ(Counter(), "#1 / 5");
}

TEST_F(FollowWindowTest, NavigatorOnTheNewestRecordStaysOnTheNewest) {
    Follow(2);
    Navigator()->setValue(2);
    EXPECT_EQ(Counter(), "#2 / 2");
    Append(3, 3);
    EXPECT_EQ(Counter(), "#3 / 3");
    Append(4, 6);
    EXPECT_EQ(Counter(), "#6 / 6");
    EXPECT_EQ(Child<QLineEdit>("Text1_15")->text(), "0.375");  // 6 x 1024 / 16384
    // Moved back by the user: it stays there.
    Navigator()->setValue(4);
    Append(7, 7);
    EXPECT_EQ(Counter(), "#4 / 7");
    EXPECT_EQ(window_->Follower().Arrived(), 5);
}

// The log is loaded like File > Open: the default field, even when another log had a field
// of the user's and its newest record shown. A field the user picks while the log grows stays,
// and its chart grows with it.
TEST_F(FollowWindowTest, LoadsLikeOpenThenKeepsTheFieldTheUserPicks) {
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("earlier.txt", Block(1) + Block(2))}));
    QTest::mouseClick(Child<QRadioButton>("Option1_7"), Qt::LeftButton);
    Navigator()->setValue(2);

    Follow(3);
    EXPECT_TRUE(Child<QRadioButton>("Option1_15")->isChecked());
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "ADCS Quart #3");
    EXPECT_EQ(Counter(), "#2 / 3");

    QTest::mouseClick(Child<QRadioButton>("Option1_7"), Qt::LeftButton);
    Append(4, 6);
    EXPECT_TRUE(Child<QRadioButton>("Option1_7")->isChecked());
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "EPS Bat Volt (mV)");
    const ChartModel& chart = viewer_->State().chart;
    ASSERT_EQ(Chart()->RowCount(), 6U);
    for (std::int32_t n = 1; n <= 6; ++n) {
        EXPECT_EQ(chart.values[static_cast<std::size_t>(n - 1)], viewer_->Tables()[0].Value(n, 7));
    }
}

TEST_F(FollowWindowTest, ExitEndsTheFollow) {
    Follow(1);
    EXPECT_TRUE(window_->Follower().Following());
    Action("MenuFileExit")->trigger();
    EXPECT_EQ(exits_, 1);
    EXPECT_FALSE(window_->Follower().Following());
}

}  // namespace
}  // namespace orvanta::test
