// The Plots window of orvanta1_beacon on the offscreen platform with a log of N records
// (orvanta1_samplegen, default 1,000,000) and four fields shown:
//
//  - opening: the window made, four fields chosen, one synchronous paint (a grab);
//  - zoom and pan: a wheel notch or a drag step, each with its paint (model and paint);
//  - hover: a mouse move over the plot and the readout found.
//
// Each is reported as the median wall time and the median process CPU time (every thread) of
// its steps: on a loaded machine the CPU time says more than the wall time.
//
// With --libraries, then the two drawing libraries on the same four reduced series of the log
// (per pixel column minimum and maximum): Qt Charts (QLineSeries::replace) and QCustomPlot
// (QCPGraph data), each with one synchronous paint of an 800 x 400 plot.
//
// With --shots DIR it instead writes pictures of the window over --log (or the generated log)
// for looking at: the plots over everything and over the last pass, and the ground track of
// both, for the beacon program or (--program adcs) the ADCS program.
//
//   plots_bench [--records N] [--reps R] [--log PATH] [--shots DIR] [--program adcs]
//               [--libraries]
#include <qcustomplot.h>

#include <time.h>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPixmap>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "viewer/plot_data.h"
#include "viewer/qt/plots_window.h"
#include "viewer/viewer.h"

namespace {

using Clock = QElapsedTimer;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(const Clock& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall and process CPU times of repeated steps.
struct Steps {
    std::vector<double> wall, cpu;
    Clock clock;
    double cpuAt = 0;
    void Start() {
        cpuAt = CpuMs();
        clock.restart();
    }
    void Stop() {
        wall.push_back(Ms(clock));
        cpu.push_back(CpuMs() - cpuAt);
    }
    std::string Text() const {
        return "median " + std::to_string(Median(wall)) + " ms (CPU " +
               std::to_string(Median(cpu)) + " ms)";
    }
};

const char* const kKeys[] = {"eps_bat_volt", "eps_temp", "gps_latitude", "adcs_quart_3"};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    long records = 1'000'000;
    int reps = 21;
    QString givenLog, shots;
    bool adcs = false;
    bool libraries = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--libraries") {
            libraries = true;
            continue;
        }
        if (i + 1 == argc) {
            break;
        }
        ++i;
        if (arg == "--records") {
            records = std::atol(argv[i]);
        } else if (arg == "--reps") {
            reps = std::atoi(argv[i]);
        } else if (arg == "--log") {
            givenLog = QString::fromLocal8Bit(argv[i]);
        } else if (arg == "--shots") {
            shots = QString::fromLocal8Bit(argv[i]);
        } else if (arg == "--program") {
            adcs = std::string(argv[i]) == "adcs";
        }
    }
    QTemporaryDir dir;
    const QString log = givenLog.isEmpty() ? dir.path() + QStringLiteral("/month.txt") : givenLog;
    Clock clock;
    clock.start();
    if (givenLog.isEmpty() &&
        QProcess::execute(QStringLiteral(ORVANTA_SAMPLEGEN),
                          {QStringLiteral("--frames"), QString::number(records),
                           QStringLiteral("--output"), log}) != 0) {
        std::cerr << "samplegen failed\n";
        return 1;
    }
    std::cout << "log of " << records << " frames written in " << Ms(clock) << " ms\n";

    const orvanta::BeaconProfile beacon;
    const orvanta::AdcsProfile adcsProfile;
    const orvanta::TelemetryProfile& profile =
        adcs ? static_cast<const orvanta::TelemetryProfile&>(adcsProfile) : beacon;
    orvanta::Viewer viewer(profile, '.', "");
    viewer.SetSelection({log.toStdString()});
    clock.restart();
    viewer.LoadList();
    std::cout << "loaded " << viewer.Tables()[0].Count() << " records in " << Ms(clock) << " ms\n";
    if (!shots.isEmpty()) {
        const char* const adcsKeys[] = {"mag_hmc5883l_x", "gyro_mpu3300_y", "latitude", "altitude"};
        orvanta::PlotsWindow window(viewer);
        window.resize(1100, 620);
        window.show();
        for (int k = 0; k < 4; ++k) {
            window.ShowField(adcs ? adcsKeys[k] : kKeys[k]);
        }
        (void)QTest::qWaitForWindowExposed(&window);
        const QString name = shots + (adcs ? QStringLiteral("/adcs_") : QStringLiteral("/beacon_"));
        window.grab().save(name + QStringLiteral("all.png"));
        window.Tabs()->setCurrentIndex(1);
        window.grab().save(name + QStringLiteral("map_all.png"));
        window.Tabs()->setCurrentIndex(0);
        window.ShowLastPass();
        window.grab().save(name + QStringLiteral("pass.png"));
        window.Tabs()->setCurrentIndex(1);
        window.grab().save(name + QStringLiteral("map_pass.png"));
        return 0;
    }
    for (const char* key : kKeys) {
        if (!orvanta::FindPlotField(profile, key)) {
            std::cerr << "no field " << key << "\n";
            return 1;
        }
    }

    // Opening.
    Steps opening;
    for (int r = 0; r < 5; ++r) {
        opening.Start();
        orvanta::PlotsWindow window(viewer);
        window.resize(1100, 620);
        window.show();
        window.ShowFields({std::begin(kKeys), std::end(kKeys)});
        (void)window.grab();
        opening.Stop();
    }
    std::cout << "opening with 4 fields: " << opening.Text() << " (target 300)\n";

    orvanta::PlotsWindow window(viewer);
    window.resize(1100, 620);
    window.show();
    for (const char* key : kKeys) {
        window.ShowField(key);
    }
    (void)QTest::qWaitForWindowExposed(&window);
    QCustomPlot* plot = window.Plot();
    const QPoint centre = plot->axisRect()->rect().center();
    Steps zoom, pan, hover;
    for (int r = 0; r < reps; ++r) {
        QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(),
                          QPoint(0, r % 2 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        zoom.Start();
        QApplication::sendEvent(plot, &wheel);
        plot->repaint();
        zoom.Stop();
    }
    // Moves are sent as events: the offscreen platform does not turn QTest::mouseMove into
    // mouse events, so a bench through it would time nothing.
    const auto move = [plot](QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(plot, &event);
    };
    QTest::mousePress(plot, Qt::LeftButton, {}, centre);
    std::int64_t moved = 0;
    for (int r = 0; r < reps; ++r) {
        const std::int64_t before = window.From();
        pan.Start();
        move(centre + QPoint((r % 2 ? -1 : 1) * (10 + r), 0), Qt::LeftButton);
        plot->repaint();
        pan.Stop();
        moved += window.From() != before ? 1 : 0;
    }
    QTest::mouseRelease(plot, Qt::LeftButton, {}, centre);
    int found = 0;
    for (int r = 0; r < reps; ++r) {
        const QPoint at(plot->axisRect()->left() + (r * 37) % plot->axisRect()->width(),
                        centre.y());
        hover.Start();
        move(at, Qt::NoButton);
        hover.Stop();
        found += window.LastHover() ? 1 : 0;
    }
    if (moved == 0 || found == 0) {
        std::cerr << "the pan or hover steps did nothing (" << moved << " pans, " << found
                  << " readouts)\n";
        return 1;
    }
    std::cout << "zoom step: " << zoom.Text() << ", pan step: " << pan.Text() << " (target 30)\n";
    std::cout << "hover: " << hover.Text() << " (target 5)\n";

    if (!libraries) {
        return 0;
    }
    // The libraries on the same reduced series.
    const int width = 800;
    std::vector<std::vector<orvanta::PlotPoint>> reduced;
    for (const auto& series : window.Series()) {
        reduced.push_back(orvanta::ReducePerColumn(*series, series->Time(0),
                                                   series->Time(series->Size() - 1), width));
    }
    std::vector<double> charts, custom;
    {
        auto* chart = new QChart;
        QChartView view(chart);
        view.resize(width, 400);
        view.show();
        std::vector<QLineSeries*> lines;
        for (std::size_t i = 0; i < reduced.size(); ++i) {
            auto* line = new QLineSeries;
            chart->addSeries(line);
            lines.push_back(line);
        }
        chart->createDefaultAxes();
        for (int r = 0; r < reps; ++r) {
            clock.restart();
            for (std::size_t i = 0; i < reduced.size(); ++i) {
                QList<QPointF> points;
                points.reserve(static_cast<qsizetype>(reduced[i].size()));
                for (const auto& p : reduced[i]) {
                    if (!std::isnan(p.value)) {
                        points.append(QPointF(static_cast<double>(p.time) / 1e9, p.value));
                    }
                }
                lines[i]->replace(points);
            }
            (void)view.grab();
            charts.push_back(Ms(clock));
        }
    }
    {
        QCustomPlot custom_plot;
        custom_plot.resize(width, 400);
        custom_plot.show();
        for (std::size_t i = 0; i < reduced.size(); ++i) {
            custom_plot.addGraph();
        }
        for (int r = 0; r < reps; ++r) {
            clock.restart();
            for (std::size_t i = 0; i < reduced.size(); ++i) {
                QVector<QCPGraphData> data;
                data.reserve(static_cast<qsizetype>(reduced[i].size()));
                for (const auto& p : reduced[i]) {
                    data.append(QCPGraphData(static_cast<double>(p.time) / 1e9, p.value));
                }
                custom_plot.graph(static_cast<int>(i))->data()->set(data, true);
            }
            custom_plot.rescaleAxes();
            custom_plot.replot();
            (void)custom_plot.grab();
            custom.push_back(Ms(clock));
        }
    }
    std::cout << "reduced series of " << reduced[0].size()
              << " points x 4, set and paint 800 x 400: Qt Charts median " << Median(charts)
              << " ms, QCustomPlot median " << Median(custom) << " ms\n";
    return 0;
}
