// The ground-track map on the offscreen platform: the hover readout through real mouse moves,
// zoom and pan by wheel, drag and keys, the coastlines without the Earth image, the colour bar
// of the track's times, the station marked where conf.ini puts it, and a click on the track
// showing its record in the main window.
#include <QtCore/QLineF>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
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
    const QRectF world = view.WorldRect();
    return {static_cast<int>(std::lround(world.left() + (longitude + 180) / 360 * world.width())),
            static_cast<int>(std::lround(world.top() + (90 - latitude) / 180 * world.height()))};
}

void Wheel(QWidget* widget, QPoint at, int delta) {
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// A left-button drag from `from` to `to` in steps, as a hand moves the mouse.
void Drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// The font of the degrees, the colour bar and the credit.
QFont SmallFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(8);
    return font;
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
         "2017-07-27 21:00:10.000 UTC   lat 95.0000   lon 190.0000   alt 500.00 km   record 2"},
        {Expected(view_, -90, -40) + QPoint(-2, -1),
         "2017-07-27 21:00:20.000 UTC   lat -91.5000   lon -400.0000   alt 480.50 km   record 3"},
        // Two points two pixels apart: the nearer one.
        {near + QPoint(-1, 0),
         "2017-07-27 21:00:00.000 UTC   lat 10.0000   lon 20.0000   alt 512.25 km   record 1"},
        {near + QPoint(3, -2),
         "2017-07-27 21:00:30.000 UTC   lat 11.0000   lon 21.0000   alt 512.50 km   record 4"},
        {Expected(view_, -40, 100), ""},
    };
    // The readout lies on the map clear of the degrees along the top (longitudes) and the left
    // edge (latitudes, each just above its line), the colour bar and the credit.
    const QRect map = view_.MapRect();
    const QFontMetrics small(SmallFont());
    std::vector<QRect> labels = {QRect(map.left(), map.top(), map.width(), small.height() + 1)};
    for (const int latitude : {60, 30, 0, -30, -60}) {
        const int y = Expected(view_, latitude, 0).y();
        labels.emplace_back(map.left(), y - small.height(),
                            small.horizontalAdvance(QStringLiteral("60\u00b0N")) + 4,
                            small.height());
    }
    labels.push_back(view_.LegendRect());
    labels.push_back(view_.CreditRect());
    for (const Case& c : cases) {
        HoverAt(&view_, c.at);
        EXPECT_EQ(view_.HoverText(), c.text) << c.at.x() << ", " << c.at.y();
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(map.contains(view_.HoverRect()));
            for (const QRect& label : labels) {
                EXPECT_FALSE(view_.HoverRect().intersects(label))
                    << label.x() << ", " << label.y() << " " << label.width();
            }
        }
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

TEST_F(GroundTrackMapTest, WheelZoomsAboutThePointerDragPansAndHomeShowsTheWorld) {
    // 9 N 18 E lies on a whole pixel of the 800 x 400 map; the second point is two pixels away.
    view_.SetTrack({{kStart, 9, 18, 500, 1}, {kStart + 10 * kS, 9.9, 18.9, 500, 2}});
    QSignalSpy clicked(&view_, &GroundTrackView::RecordClicked);
    const QPoint first = Expected(view_, 9, 18);
    ASSERT_EQ(view_.PixelOf(9, 18), QPointF(first));
    const auto near = [](QPointF a, QPointF b) { return QLineF(a, b).length() < 1e-6; };
    // Four notches zoom by four, the world point under the pointer staying under it; the
    // points lie eight pixels apart and the hover tells them.
    for (int notch = 0; notch < 4; ++notch) {
        Wheel(&view_, first, 120);
    }
    EXPECT_NEAR(view_.Zoom(), 4, 1e-9);
    EXPECT_TRUE(near(view_.PixelOf(9, 18), first));
    HoverAt(&view_, first);
    EXPECT_EQ(view_.HoverIndex(), 0u);
    HoverAt(&view_, Expected(view_, 9.9, 18.9));
    EXPECT_EQ(view_.HoverIndex(), 1u);
    EXPECT_TRUE(view_.HoverText().contains("lat 9.9000")) << view_.HoverText().toStdString();
    // A drag moves the map with the pointer and asks for no record; the hover finds the point
    // where it was dragged to.
    const QPoint shift(-120, 50);
    view_.grab();  // drawn before the drag, as on screen
    Drag(&view_, first, first + shift);
    EXPECT_TRUE(near(view_.PixelOf(9, 18), first + shift));
    EXPECT_EQ(clicked.count(), 0);
    // After the release the whole map is drawn again, also the strip the drag uncovered.
    const QImage dragged = view_.grab().toImage();
    const QPoint uncovered = view_.MapRect().topRight() + QPoint(-20, 20);
    EXPECT_NE(dragged.pixelColor(uncovered), QColor(16, 24, 40));
    HoverAt(&view_, first + shift);
    EXPECT_EQ(view_.HoverIndex(), 0u);
    // The map does not pan or zoom out beyond the world.
    Drag(&view_, view_.MapRect().center(), view_.MapRect().center() + QPoint(5000, 5000));
    EXPECT_EQ(view_.WorldRect().topLeft(), QPointF(view_.MapRect().topLeft()));
    for (int notch = 0; notch < 10; ++notch) {
        Wheel(&view_, view_.MapRect().center(), -120);
    }
    EXPECT_EQ(view_.WorldRect(), QRectF(view_.MapRect()));
    // Keys: + zooms in about the middle, the arrows pan, Home shows the whole world again.
    QTest::keyClick(&view_, Qt::Key_Plus);
    QTest::keyClick(&view_, Qt::Key_Plus);
    EXPECT_NEAR(view_.Zoom(), 4, 1e-9);
    const QRectF zoomed = view_.WorldRect();
    QTest::keyClick(&view_, Qt::Key_Right);
    EXPECT_LT(view_.WorldRect().left(), zoomed.left());
    QTest::keyClick(&view_, Qt::Key_Home);
    EXPECT_EQ(view_.WorldRect(), QRectF(view_.MapRect()));
    // Zoomed into the image as well, the map shows the part of it under the view.
    QImage earth(360, 180, QImage::Format_RGB32);
    earth.fill(QColor(0, 0, 255));
    for (int y = 0; y < 90; ++y) {
        for (int x = 180; x < 360; ++x) {
            earth.setPixelColor(x, y, QColor(255, 0, 0));  // the north-east quarter
        }
    }
    view_.SetEarthImage(earth);
    const QPoint northEast = Expected(view_, 45, 90);
    for (int notch = 0; notch < 8; ++notch) {
        Wheel(&view_, northEast, 120);
    }
    const QImage image = view_.grab().toImage();
    const QRect map = view_.MapRect();
    for (const QPoint at : {map.topLeft() + QPoint(40, 40), map.bottomRight() - QPoint(40, 40)}) {
        EXPECT_GT(image.pixelColor(at).red(), 200) << at.x() << ", " << at.y();
    }
}

TEST_F(GroundTrackMapTest, WithoutTheEarthImageTheCoastlinesShowLandAndSea) {
    EXPECT_EQ(view_.CreditText(), "Coastlines: Natural Earth");
    const QImage image = view_.grab().toImage();
    struct Place {
        const char* name;
        double latitude, longitude;
        bool land;
    };
    const std::vector<Place> places = {
        {"Sahara", 23, 12, true},
        {"Siberia", 62, 100, true},
        {"Brazil", -8, -52, true},
        {"Australia", -24, 134, true},
        {"Antarctica", -82, 40, true},
        {"Pacific", -5, -135, false},
        {"Atlantic", 35, -40, false},
        {"Indian Ocean", -20, 75, false},
        // Fiji's coasts reach 180 degrees east, which is not drawn over at the west edge.
        {"Pacific at Fiji's latitude", -16.3, -110, false},
    };
    const QColor sea = image.pixelColor(Expected(view_, -5, -135));
    for (const Place& place : places) {
        const QColor colour = image.pixelColor(Expected(view_, place.latitude, place.longitude));
        EXPECT_EQ(colour == sea, !place.land) << place.name;
    }
    // With the image the coastlines and their credit give way to it.
    QImage earth(360, 180, QImage::Format_RGB32);
    earth.fill(QColor(0, 0, 255));
    view_.SetEarthImage(earth);
    const QImage shown = view_.grab().toImage();
    EXPECT_EQ(shown.pixelColor(Expected(view_, 23, 12)), QColor(0, 0, 255));
    EXPECT_EQ(view_.CreditText(), "Earth image: NASA Visible Earth");
}

TEST_F(GroundTrackMapTest, TheStationLiesUnderTheTrack) {
    view_.SetStation(9, 18);
    std::vector<TrackPoint> track;
    for (int k = 0; k <= 36; ++k) {
        track.push_back({kStart + k * kS, 9, static_cast<double>(k), 500, k + 1});
    }
    view_.SetTrack(track);
    const QImage image = view_.grab().toImage();
    const QPoint at = Expected(view_, 9, 18);
    // The pass over the station is drawn over its marker, which shows around it.
    EXPECT_NE(image.pixelColor(at), QColor(Qt::yellow));
    EXPECT_LT(image.pixelColor(at).red(), 100);  // the middle of the track, green
    EXPECT_EQ(image.pixelColor(at + QPoint(0, 3)), QColor(Qt::yellow));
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

// A pass of 30 frames a second apart whose positions step 3 degrees east and 1 north.
std::string Pass() {
    std::string text;
    for (int k = 0; k < 30; ++k) {
        Bytes frame = BeaconFrame(0, 20, 0);
        const auto put = [&](std::size_t offset, int value) {
            const auto raw = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
            frame[offset] = static_cast<std::uint8_t>(raw & 0xFF);
            frame[offset + 1] = static_cast<std::uint8_t>(raw >> 8);
        };
        put(40, (3 * k - 40) * 180);  // longitude, 1/180 degree
        put(42, (k - 10) * 360);      // latitude, 1/360 degree
        text += FrameBlock(RxTime(0, k), frame);
    }
    return text;
}

class MapClickTest : public WindowFixture {};

TEST_F(MapClickTest, AClickOnTheTrackShowsItsRecordAndADragDoesNot) {
    BeaconProfile profile;
    Start(profile);
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("pass.txt", Pass())}));
    Action("MenuViewPlots")->trigger();
    PlotsWindow* plots = window_->Plots();
    ASSERT_NE(plots, nullptr);
    plots->resize(1100, 620);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plots));
    plots->Tabs()->setCurrentWidget(plots->Map());
    GroundTrackView* map = plots->Map();
    ASSERT_EQ(map->Track().size(), 30u);
    const int last = viewer_->State().navigator.position;
    const TrackPoint& p = map->Track()[7];
    ASSERT_NE(p.record, last);
    const QPoint at = map->PixelOf(p.latitude, p.longitude).toPoint();
    Drag(map, at, at + QPoint(40, 0));  // a pan at zoom 1 moves nothing and shows nothing
    EXPECT_EQ(viewer_->State().navigator.position, last);
    QTest::mouseClick(map, Qt::LeftButton, {}, at);
    EXPECT_EQ(viewer_->State().navigator.position, p.record);
    EXPECT_EQ(Child<QLineEdit>("Text2")->text(), QStringLiteral("#%1 / 30").arg(p.record));
    // Away from the track a click shows nothing.
    QTest::mouseClick(map, Qt::LeftButton, {}, map->MapRect().topLeft() + QPoint(30, 60));
    EXPECT_EQ(viewer_->State().navigator.position, p.record);
}

}  // namespace
}  // namespace orvanta::test
