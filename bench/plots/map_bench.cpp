// The ground-track map of the Plots window on the offscreen platform with a log of N records
// (orvanta1_samplegen, default 1,000,000; beacon program, or --program adcs):
//
//  - the map tab shown: the track of every position read and the first paint;
//  - a new range: Last pass, then All again, each with its paint;
//  - hover: a mouse move over the map and the readout found, over points of the track and
//    over random pixels; with its repaint as well;
//  - hover over a million positions that all lie on one spot (a receiver without a fix),
//    the worst case of the index;
//  - zoomed in: a wheel notch and a drag step with their paint, and the hover;
//  - for comparison, the look at every point that the hover did before the index.
//
//   map_bench [--records N] [--reps R] [--log PATH] [--program adcs]
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "viewer/ground_track.h"
#include "viewer/plot_data.h"
#include "viewer/qt/ground_track_view.h"
#include "viewer/qt/plots_window.h"
#include "viewer/viewer.h"

namespace {

using Clock = QElapsedTimer;

double Ms(const Clock& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

struct Figures {
    double median = 0, p95 = 0;
};
Figures Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) {
        return {};
    }
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "median " << f.median << " ms, p95 " << f.p95 << " ms";
}

void MoveTo(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Hover at each of `points`: the mouse move alone, and the mouse move with its repaint.
// Returns how many found a point.
int Hover(orvanta::GroundTrackView& map, const std::vector<QPoint>& points,
          std::vector<double>& alone, std::vector<double>& painted) {
    Clock clock;
    int found = 0;
    for (const QPoint& at : points) {
        clock.start();
        MoveTo(&map, at);
        alone.push_back(Ms(clock));
        found += map.HoverIndex() ? 1 : 0;
        map.repaint();
        painted.push_back(Ms(clock));
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    long records = 1'000'000;
    int reps = 201;
    QString givenLog;
    bool adcs = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--records") {
            records = std::atol(argv[i + 1]);
        } else if (arg == "--reps") {
            reps = std::atoi(argv[i + 1]);
        } else if (arg == "--log") {
            givenLog = QString::fromLocal8Bit(argv[i + 1]);
        } else if (arg == "--program") {
            adcs = std::string(argv[i + 1]) == "adcs";
        }
    }
    QTemporaryDir dir;
    const QString log = givenLog.isEmpty() ? dir.path() + QStringLiteral("/month.txt") : givenLog;
    Clock clock;
    clock.start();
    if (givenLog.isEmpty() &&
        QProcess::execute(
            QStringLiteral(ORVANTA_SAMPLEGEN),
            {QStringLiteral("--mode"), adcs ? QStringLiteral("adcs") : QStringLiteral("beacon"),
             QStringLiteral("--frames"), QString::number(records), QStringLiteral("--output"),
             log}) != 0) {
        std::cerr << "samplegen failed\n";
        return 1;
    }
    const orvanta::BeaconProfile beacon;
    const orvanta::AdcsProfile adcsProfile;
    const orvanta::TelemetryProfile& profile =
        adcs ? static_cast<const orvanta::TelemetryProfile&>(adcsProfile) : beacon;
    orvanta::Viewer viewer(profile, '.', "");
    viewer.SetSelection({log.toStdString()});
    viewer.LoadList();

    orvanta::PlotsWindow window(viewer);
    window.resize(1100, 620);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    orvanta::GroundTrackView& map = *window.Map();
    clock.restart();
    window.Tabs()->setCurrentWidget(&map);
    map.repaint();
    const std::size_t positions = map.Track().size();
    std::cout << "map tab shown with " << positions << " positions (map " << map.MapRect().width()
              << " x " << map.MapRect().height() << "): track read and first paint " << Ms(clock)
              << " ms\n";
    if (positions == 0) {
        std::cerr << "no positions\n";
        return 1;
    }

    // A new range and back, with the paint; a plotted field gives the range presets a span.
    window.ShowField(adcs ? "latitude" : "gps_latitude");
    std::vector<double> ranges;
    for (int r = 0; r < 6; ++r) {
        clock.restart();
        if (r % 2 == 0) {
            window.ShowLastPass();
        } else {
            window.ResetRange();
        }
        map.repaint();
        ranges.push_back(Ms(clock));
    }
    std::cout << "new range (last pass / all) with its paint: " << Of(ranges) << "\n";
    window.ResetRange();
    map.repaint();

    // Hover over track points and over random pixels of the map; the first move after the
    // range change builds the index, which is counted on its own.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, positions - 1);
    const QRect area = map.MapRect();
    std::uniform_int_distribution<int> x(area.left(), area.right()), y(area.top(), area.bottom());
    clock.restart();
    MoveTo(&map, area.center());
    std::cout << "first hover after a new track (index built): " << Ms(clock) << " ms\n";
    std::vector<QPoint> onTrack, anywhere;
    for (int r = 0; r < reps; ++r) {
        const orvanta::TrackPoint& p = map.Track()[pick(random)];
        onTrack.push_back(map.PixelOf(p.latitude, p.longitude).toPoint() + QPoint(r % 5 - 2, 1));
        anywhere.emplace_back(x(random), y(random));
    }
    std::vector<double> alone, painted, alone2, painted2;
    const int found = Hover(map, onTrack, alone, painted);
    const int found2 = Hover(map, anywhere, alone2, painted2);
    alone.insert(alone.end(), alone2.begin(), alone2.end());
    std::cout << "hover over " << positions << " positions (" << found + found2 << " of "
              << onTrack.size() + anywhere.size() << " moves found a point): " << Of(alone)
              << " (target 5)\n";
    std::cout << "  on the track " << Of(painted) << " and anywhere " << Of(painted2)
              << " with the repaint\n";

    // Zoomed in: a wheel notch and a step of a drag, each with the paint of the map, and the
    // hover over track points at that zoom; then Home.
    {
        const orvanta::TrackPoint& p = map.Track()[positions / 2];
        const QPoint at = map.PixelOf(p.latitude, p.longitude).toPoint();
        std::vector<double> notches, steps;
        for (int r = 0; r < 6; ++r) {
            clock.restart();
            QWheelEvent wheel(at, map.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&map, &wheel);
            map.repaint();
            notches.push_back(Ms(clock));
        }
        QTest::mousePress(&map, Qt::LeftButton, {}, area.center());
        for (int r = 1; r <= 6; ++r) {
            const QPoint to = area.center() + QPoint(10 * r, 5 * r);
            clock.restart();
            QMouseEvent move(QEvent::MouseMove, to, map.mapToGlobal(to), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&map, &move);
            map.repaint();
            steps.push_back(Ms(clock));
        }
        QTest::mouseRelease(&map, Qt::LeftButton, {}, area.center() + QPoint(60, 30));
        std::vector<QPoint> zoomedTrack;
        for (int tries = 0; tries < 100 * reps && std::ssize(zoomedTrack) < reps; ++tries) {
            const orvanta::TrackPoint& q = map.Track()[pick(random)];
            const QPoint at = map.PixelOf(q.latitude, q.longitude).toPoint();
            if (area.contains(at)) {
                zoomedTrack.push_back(at);
            }
        }
        std::vector<double> zoomedAlone, zoomedPainted;
        const int zoomedFound = Hover(map, zoomedTrack, zoomedAlone, zoomedPainted);
        std::cout << "zoomed to " << map.Zoom() << ": a wheel notch with its paint " << Of(notches)
                  << ", a drag step with its paint " << Of(steps) << "\n";
        std::cout << "  hover (" << zoomedFound << " of " << zoomedTrack.size()
                  << " found a point) " << Of(zoomedAlone) << " (target 5)\n";
        QTest::keyClick(&map, Qt::Key_Home);
        map.repaint();
    }

    // Before the index: every point projected and measured on each move.
    std::vector<double> linear;
    volatile std::size_t sink = 0;
    for (int r = 0; r < 9; ++r) {
        const QPointF at = onTrack[static_cast<std::size_t>(r)];
        clock.restart();
        double best = 1e300;
        std::size_t bestIndex = 0;
        for (std::size_t i = 0; i < positions; ++i) {
            const orvanta::TrackPoint& p = map.Track()[i];
            const QPointF q = map.PixelOf(p.latitude, p.longitude);
            const double d = std::hypot(q.x() - at.x(), q.y() - at.y());
            if (d <= best) {
                best = d;
                bestIndex = i;
            }
        }
        linear.push_back(Ms(clock));
        sink = sink + bestIndex;
    }
    std::cout << "a look at every point instead: " << Of(linear) << "\n";

    // The parts of a new track: the positions read from the table (once per batch), then
    // ranges taken from them and handed to the map (the split into runs), and the paint that
    // follows (the index and the drawing).
    {
        const auto fields = orvanta::FindPositionFields(profile);
        const orvanta::RecordTable& table = viewer.Tables()[fields->table];
        orvanta::TableTimes times;  // read once, as the window keeps them
        times.Update(table);
        orvanta::GroundTrackView view;
        view.resize(map.size());
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        const std::int64_t first = map.Track().front().time, last = map.Track().back().time;
        clock.restart();
        view.ShowPositions(table, *fields, times, first, last);
        const double read = Ms(clock);
        view.repaint();
        std::vector<double> handed, paint;
        for (int r = 0; r < 6; ++r) {
            clock.restart();
            view.ShowPositions(table, *fields, times, r % 2 ? first : first + (last - first) / 3,
                               last);
            handed.push_back(Ms(clock));
            clock.restart();
            view.repaint();
            paint.push_back(Ms(clock));
        }
        std::cout << "the positions read from the table: " << read
                  << " ms; a new range handed to the map " << Of(handed) << ", its paint "
                  << Of(paint) << "\n";
    }

    // The worst case: every position on one spot.
    orvanta::GroundTrackView spot;
    spot.resize(map.size());
    spot.show();
    (void)QTest::qWaitForWindowExposed(&spot);
    std::vector<orvanta::TrackPoint> same(positions);
    for (std::size_t i = 0; i < same.size(); ++i) {
        same[i] = {static_cast<std::int64_t>(i) * 1'000'000'000, 0.0, 0.0, 500.0,
                   static_cast<std::int32_t>(i + 1)};
    }
    spot.SetTrack(std::move(same));
    spot.repaint();
    const QPoint centre = spot.PixelOf(0, 0).toPoint();
    std::vector<QPoint> atSpot;
    for (int r = 0; r < std::min(reps, 41); ++r) {
        atSpot.push_back(centre + QPoint(r % 7 - 3, r % 5 - 2));
    }
    std::vector<double> spotAlone, spotPainted;
    Hover(spot, atSpot, spotAlone, spotPainted);
    std::cout << "hover over " << positions << " positions on one spot: " << Of(spotAlone) << "\n";
    return 0;
}
