// The ground-track map on the offscreen platform: the hover readout through real mouse moves,
// the colour bar of the track's times, and the station marked where conf.ini puts it.
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "profiles/beacon/beacon_profile.h"
#include "viewer/qt/ground_track_view.h"
#include "viewer/qt/plots_window.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

constexpr std::int64_t kS = 1'000'000'000;
constexpr std::int64_t kStart = 1'501'189'200 * kS;  // 2017-07-27 21:00:00 UTC

void HoverAt(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Where a position lies on the view: longitude -180 to 180 across the map, latitude 90 to -90
// down.
QPoint Expected(const GroundTrackView& view, double latitude, double longitude) {
    const QRect map = view.MapRect();
    return {static_cast<int>(std::lround(map.left() + (longitude + 180) / 360 * map.width())),
            static_cast<int>(std::lround(map.top() + (90 - latitude) / 180 * map.height()))};
}

class GroundTrackMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view_.resize(800, 400);
        view_.SetEarthImage(QImage());
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }
    GroundTrackView view_;
};

TEST_F(GroundTrackMapTest, HoverReadsTheNearestPointWithItsDecodedValues) {
    // Drawn at (85, -170) and (-90, 10): the readout keeps latitude 95 and longitude 190, -400.
    view_.SetTrack({{kStart, 10, 20, 512.25, 1},
                    {kStart + 10 * kS, 95, 190, 500, 2},
                    {kStart + 20 * kS, -91.5, -400, 480.5, 3},
                    {kStart + 30 * kS, 11, 21, 512.5, 4}});
    struct Case {
        QPoint at;
        QString text;  // empty: nothing within reach
    };
    const QPoint near = Expected(view_, 10, 20);
    const std::vector<Case> cases = {
        {Expected(view_, 90, -170) + QPoint(3, 4),
         "2017-07-27 21:00:10.000 UTC   lat 95   lon 190   alt 500 km   record 2"},
        {Expected(view_, -90, -40) + QPoint(-2, -1),
         "2017-07-27 21:00:20.000 UTC   lat -91.5   lon -400   alt 480.5 km   record 3"},
        // Two points two pixels apart: the nearer one.
        {near + QPoint(-1, 0),
         "2017-07-27 21:00:00.000 UTC   lat 10   lon 20   alt 512.25 km   record 1"},
        {near + QPoint(3, -2),
         "2017-07-27 21:00:30.000 UTC   lat 11   lon 21   alt 512.5 km   record 4"},
        {Expected(view_, -40, 100), ""},
    };
    for (const Case& c : cases) {
        HoverAt(&view_, c.at);
        EXPECT_EQ(view_.HoverText(), c.text) << c.at.x() << ", " << c.at.y();
    }
    // The readout goes with a new track and after a resize finds the points where they are now.
    view_.SetTrack({{kStart, 10, 20, 512.25, 1}});
    EXPECT_TRUE(view_.HoverText().isEmpty());
    view_.resize(1000, 500);
    HoverAt(&view_, Expected(view_, 10, 20));
    EXPECT_EQ(view_.HoverIndex(), 0u);
}

TEST_F(GroundTrackMapTest, ColourBarNamesTheTimesOfTheTrackAndStaysClearOfTheCredit) {
    EXPECT_TRUE(view_.LegendTexts().isEmpty());
    view_.SetTrack({{kStart, 0, 0, 500, 1}, {kStart + 1800 * kS, 10, 10, 500, 2}});
    EXPECT_EQ(view_.LegendTexts(),
              QStringList({"Time (UTC) 2017-07-27", "21:00:00", "21:15:00", "21:30:00"}));
    // Blue at the oldest end, red at the newest, on the graticule.
    const QImage plain = view_.grab().toImage();
    const QRect bar = view_.LegendBar();
    const QColor oldest = plain.pixelColor(bar.left() + 1, bar.center().y());
    const QColor newest = plain.pixelColor(bar.right() - 1, bar.center().y());
    EXPECT_GT(oldest.blue(), 200);
    EXPECT_LT(oldest.red(), 60);
    EXPECT_GT(newest.red(), 200);
    EXPECT_LT(newest.blue(), 60);

    // Over days each label carries its date.
    view_.SetTrack({{kStart, 0, 0, 500, 1}, {kStart + 30 * 86400 * kS, 10, 10, 500, 2}});
    EXPECT_EQ(view_.LegendTexts(), QStringList({"Time (UTC)", "2017-07-27 21:00",
                                                "2017-08-11 21:00", "2017-08-26 21:00"}));
    // On the image, large or small, the bar lies on the map and away from the credit.
    QImage earth(360, 180, QImage::Format_RGB32);
    earth.fill(QColor(20, 60, 120));
    view_.SetEarthImage(earth);
    for (const QSize size : {QSize(1000, 500), QSize(360, 180)}) {
        view_.resize(size);
        EXPECT_TRUE(view_.MapRect().contains(view_.LegendRect())) << size.width();
        EXPECT_FALSE(view_.LegendRect().intersects(view_.CreditRect())) << size.width();
        EXPECT_GE(view_.LegendTexts().size(), 3);
    }
}

// The station as conf.ini gives it: marked at its pixel when both settings are readable, not
// at all otherwise.
struct StationCase {
    const char* name;
    const char* conf;  // nullptr: no conf.ini
    bool marked;
    double latitude, longitude;
};

void PrintTo(const StationCase& c, std::ostream* out) {
    *out << c.name;
}

class StationMarkTest : public WindowFixture, public ::testing::WithParamInterface<StationCase> {};

TEST_P(StationMarkTest, MarkedWhereTheSettingsPutIt) {
    const StationCase& c = GetParam();
    if (c.conf != nullptr) {
        ASSERT_TRUE(WriteFile(Path("conf.ini"), c.conf));
    }
    BeaconProfile profile;
    Start(profile);
    Action("MenuViewPlots")->trigger();
    PlotsWindow* plots = window_->Plots();
    ASSERT_NE(plots, nullptr);
    plots->resize(1100, 620);
    plots->Tabs()->setCurrentWidget(plots->Map());
    GroundTrackView* map = plots->Map();
    map->SetEarthImage(QImage());
    const QImage image = map->grab().toImage();
    const QColor yellow(Qt::yellow);
    int yellowPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            yellowPixels += image.pixelColor(x, y) == yellow ? 1 : 0;
        }
    }
    if (c.marked) {
        const QPoint at = Expected(*map, c.latitude, c.longitude);
        EXPECT_EQ(image.pixelColor(at), yellow) << at.x() << ", " << at.y();
        EXPECT_EQ(image.pixelColor(at + QPoint(0, 2)), yellow);
        EXPECT_GT(yellowPixels, 20);
    } else {
        EXPECT_EQ(yellowPixels, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StationMarkTest,
    ::testing::Values(
        StationCase{"NorthWest", "LATITUDE=48.25\nLONGITUDE=-123.5\n", true, 48.25, -123.5},
        StationCase{"SouthEast", "latitude = -33.9\r\nLONGITUDE = 151.2\r\n", true, -33.9, 151.2},
        StationCase{"NoFile", nullptr, false, 0, 0},
        StationCase{"Unreadable", "LATITUDE=north\nLONGITUDE=10\n", false, 0, 0},
        StationCase{"OutOfRange", "LATITUDE=95\nLONGITUDE=10\n", false, 0, 0},
        StationCase{"LongitudeMissing", "LATITUDE=48\n", false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::test
