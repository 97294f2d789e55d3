// Time to draw a chart model: ChartWidget::SetModel, the events it posts and one paint (a
// grab), at the chart's size in the main window, for bars and line over 1k to 1M rows. The
// reference in the same run is the plain way: every row into a QLineSeries, then one paint.
//
//   chart_bench --benchmark_filter=100000   (medians of 7 repetitions are printed)
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include "viewer/qt/chart_widget.h"
#include "viewer/window_state.h"

namespace {

constexpr int kChartWidth = 673, kChartHeight = 289;  // MSChart1 in the main window

std::vector<double> Values(std::size_t rows, double phase) {
    std::vector<double> values(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const double t = static_cast<double>(i);
        values[i] =
            (1.0 + 4.0 * phase) * (10.0 * std::sin(t / 7000.0 + phase) + std::sin(t / 37.0)) +
            static_cast<double>((i * 2654435761U) % 1000) / 1000.0 + 100.0 * phase;
    }
    return values;
}

orvanta::ChartModel Model(std::size_t rows, bool bars, double phase) {
    orvanta::ChartModel model;
    model.style = bars ? orvanta::ChartStyle::Bars : orvanta::ChartStyle::Line;
    model.penWidth = bars ? 1.0F : 30.0F;
    model.autoScale = rows <= 100;
    model.divisionsPerLabel = model.divisionsPerTick =
        static_cast<int>(std::max<std::size_t>(1, (rows + 25) / 50));
    model.values = Values(rows, phase);
    model.labels.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t s = 70000 + i / 3;
        const std::string text = std::to_string(s / 36000 % 3) + std::to_string(s / 3600 % 10) +
                                 ":" + std::to_string(s / 600 % 6) + std::to_string(s / 60 % 10) +
                                 ":" + std::to_string(s / 10 % 6) + std::to_string(s % 10);
        std::memcpy(model.labels[i].text, text.data(), 8);
        model.labels[i].length = 8;
    }
    return model;
}

void Settle(QWidget& widget) {
    widget.resize(kChartWidth, kChartHeight);
    widget.show();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
}

void BM_ChartWidget(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const bool bars = state.range(1) != 0;
    // Two models in turn with different value ranges, as when the user picks another field.
    const orvanta::ChartModel models[2] = {Model(rows, bars, 0.0), Model(rows, bars, 1.0)};
    orvanta::ChartWidget chart;
    Settle(chart);
    chart.SetModel(models[1]);
    int turn = 0;
    for (auto _ : state) {
        chart.SetModel(models[turn]);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(chart.grab());
        turn ^= 1;
    }
    state.counters["drawn"] = chart.DrawnPointCount();
    state.counters["labels"] = static_cast<double>(chart.VisibleTimeLabels().size());
    state.SetLabel(bars ? "bars" : "line");
}
BENCHMARK(BM_ChartWidget)
    ->ArgsProduct({{1000, 100000, 1000000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Reference: the whole series handed to Qt Charts as it is.
void BM_PlainLineSeries(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    QList<QPointF> points[2];
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> values = Values(rows, k);
        for (std::size_t i = 0; i < rows; ++i) {
            points[k].append(QPointF(static_cast<double>(i), values[i]));
        }
    }
    auto* chart = new QChart();
    chart->legend()->hide();
    auto* series = new QLineSeries();
    chart->addSeries(series);
    chart->createDefaultAxes();
    chart->axes(Qt::Horizontal).front()->setRange(0.0, static_cast<double>(rows));
    chart->axes(Qt::Vertical).front()->setRange(-100.0, 200.0);
    QChartView view(chart);
    Settle(view);
    int turn = 0;
    for (auto _ : state) {
        series->replace(points[turn]);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
        turn ^= 1;
    }
}
BENCHMARK(BM_PlainLineSeries)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
