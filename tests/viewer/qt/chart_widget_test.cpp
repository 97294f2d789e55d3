// The chart widget draws a chart model: bars or a line, reduced to the plot's pixel columns
// without losing a column's extremes, and time labels on end along the X axis.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <QtCharts/QChartView>
#include <QtCore/QDir>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsSimpleTextItem>
#include <QtWidgets/QGraphicsTextItem>

#include <gtest/gtest.h>

#include "viewer/qt/chart_widget.h"
#include "viewer/window_state.h"

namespace orvanta {
namespace {

ChartLabel Label(const std::string& text) {
    ChartLabel label;
    label.length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 8));
    std::memcpy(label.text, text.data(), label.length);
    return label;
}

std::string TimeOfDay(std::size_t seconds) {
    const auto two = [](std::size_t n) {
        return std::string(1, static_cast<char>('0' + n / 10)) +
               std::string(1, static_cast<char>('0' + n % 10));
    };
    return two(seconds / 3600 % 24) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

// Bars (type 1, pen 1) or a line (type 3, pen 30); a manual scale with `divisions` when given.
ChartModel MakeModel(std::vector<double> values, bool bars, int divisions = 0,
                     std::size_t rowsPerSecond = 1) {
    ChartModel model;
    model.style = bars ? ChartStyle::Bars : ChartStyle::Line;
    model.penWidth = bars ? 1.0F : 30.0F;
    model.autoScale = divisions == 0;
    model.divisionsPerLabel = model.divisionsPerTick = std::max(1, divisions);
    for (std::size_t i = 0; i < values.size(); ++i) {
        model.labels.push_back(Label(TimeOfDay(76000 + i / rowsPerSecond)));
    }
    model.values = std::move(values);
    return model;
}

std::vector<double> Wave(std::size_t rows) {
    std::vector<double> values(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        values[i] = 0.5 + 0.1 * std::sin(static_cast<double>(i) / 500.0);
    }
    return values;
}

QStringList ExpectedLabels(const ChartModel& model, std::size_t step) {
    QStringList texts;
    for (std::size_t row = 0; row < model.labels.size(); row += step) {
        texts.append(QString::fromLatin1(model.labels[row].text, model.labels[row].length));
    }
    return texts;
}

void SaveScreenshot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        widget.grab().save(QDir(dir).filePath(name));
    }
}

bool IsSeriesColour(QRgb pixel) {
    const QColor colour(pixel);
    return colour.blue() > 120 && colour.red() < 110 && colour.blue() > colour.red() + 60;
}

// Labels must stand below the plot, inside the widget, in order and apart from each other.
void ExpectReadableLabels(const ChartWidget& chart) {
    const QList<QRectF> rects = chart.TimeLabelRects();
    const QRectF plot = chart.PlotArea();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(rects[i].top(), plot.bottom());
        EXPECT_LE(rects[i].bottom(), chart.height());
        EXPECT_GE(rects[i].left(), 0.0);
        EXPECT_LE(rects[i].right(), chart.width());
        EXPECT_GE(rects[i].height(), 30.0);  // "00:00:00" on end, not a speck
        if (i > 0) {
            EXPECT_LE(rects[i - 1].right(), rects[i].left() + 1.0);
        }
    }
}

// The texts that stand left of the plot, whoever wrote them, from the bottom up.
QStringList ShownYLabels(const ChartWidget& chart) {
    const auto* view = chart.findChild<const QChartView*>();
    if (view == nullptr) {
        return {};
    }
    const QRectF plot = view->chart()->plotArea();
    QList<std::pair<double, QString>> found;
    for (const QGraphicsItem* item : view->scene()->items()) {
        QString text;
        if (const auto* rich = dynamic_cast<const QGraphicsTextItem*>(item)) {
            text = rich->toPlainText();
        } else if (const auto* simple = dynamic_cast<const QGraphicsSimpleTextItem*>(item)) {
            text = simple->text();
        } else {
            continue;
        }
        const QRectF box = item->sceneBoundingRect();
        if (item->isVisible() && !text.isEmpty() && box.right() <= plot.left() + 1.0 &&
            box.center().y() <= plot.bottom() + 1.0) {
            found.append({box.center().y(), text});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList texts;
    for (const auto& [y, text] : found) {
        texts.append(text);
    }
    return texts;
}

class ChartWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chart.resize(673, 289);  // the chart's place in the main window
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }

    ChartWidget chart;
};

TEST_F(ChartWidgetTest, IsTheChartControlOfTheWindow) {
    EXPECT_EQ(chart.objectName(), "MSChart1");
    EXPECT_EQ(chart.toolTip(), "graphical value");
}

// Few rows are drawn one for one, in record order; the type and pen width choose the look.
TEST_F(ChartWidgetTest, DrawsEveryRowAsBarsOrLine) {
    struct Case {
        ChartStyle style;
        float penWidth;
        bool bars;
        double penPixels;
    };
    for (const Case& c :
         {Case{ChartStyle::Bars, 1.0F, true, 1.0}, Case{ChartStyle::Line, 30.0F, false, 2.0},
          Case{ChartStyle::Line, 1.0F, false, 1.0}}) {
        SCOPED_TRACE(static_cast<int>(c.style) * 100 + static_cast<int>(c.penWidth));
        ChartModel model = MakeModel({3.0, -1.5, 7.25, NAN, 0.0, 2.0, 2.0, 9.0}, c.bars);
        model.style = c.style;
        model.penWidth = c.penWidth;
        model.labels[2] = ChartLabel{};  // a short receive line leaves the label empty
        chart.SetModel(model);

        EXPECT_EQ(chart.ShowsBars(), c.bars);
        EXPECT_EQ(chart.DrawnSlots(), 8);
        if (c.bars) {
            // The non-number becomes an empty bar; the negative value reaches below zero.
            EXPECT_EQ(chart.DrawnPointCount(), 8);
            const QList<QPointF> expected{{0, 3.0}, {1, 0.0}, {1, -1.5}, {2, 7.25}, {3, 0.0},
                                          {4, 0.0}, {5, 2.0}, {6, 2.0},  {7, 9.0}};
            EXPECT_EQ(chart.DrawnPoints(), expected);
        } else {
            EXPECT_DOUBLE_EQ(chart.LinePenPixels(), c.penPixels);
            const QList<QPointF> expected{{0, 3.0}, {1, -1.5}, {2, 7.25}, {4, 0.0},
                                          {5, 2.0}, {6, 2.0},  {7, 9.0}};
            EXPECT_EQ(chart.DrawnPoints(), expected);
        }
        // Automatic scale: room for a label under every row, the empty one included.
        EXPECT_EQ(chart.LabelStep(), 1);
        EXPECT_EQ(chart.VisibleTimeLabels(), ExpectedLabels(model, 1));
        EXPECT_EQ(chart.VisibleTimeLabels()[2], "");
    }
}

// 100,000 rows reduce to the plot's pixel columns; one spike among them still reaches the top
// of the plot, in the right place, in the picture itself.
TEST_F(ChartWidgetTest, SpikeAmongManyRowsStaysVisible) {
    constexpr std::size_t kRows = 100000, kSpikeRow = 73457;
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars ? "bars" : "line");
        std::vector<double> values = Wave(kRows);
        values[kSpikeRow] = 1000.0;
        chart.SetModel(MakeModel(values, bars, 2000));

        const int columns = chart.DrawnSlots();
        EXPECT_NEAR(columns, chart.PlotArea().width(), 2.0);
        EXPECT_LE(chart.DrawnPointCount(), bars ? columns : 2 * columns);
        const QList<QPointF> points = chart.DrawnPoints();
        const auto top = std::max_element(points.begin(), points.end(),
                                          [](auto& a, auto& b) { return a.y() < b.y(); });
        ASSERT_NE(top, points.end());
        EXPECT_EQ(top->y(), 1000.0);
        // The line passes through the spike's own row; its bar covers the spike's row.
        EXPECT_NEAR(top->x(), kSpikeRow, bars ? 0.5 * kRows / columns : 0.0);

        const QImage image = chart.grab().toImage();
        const QRectF plot = chart.PlotArea();
        const int probeY = static_cast<int>(plot.top() + plot.height() * 0.1);
        std::vector<int> blueColumns;
        for (int x = static_cast<int>(plot.left()); x < static_cast<int>(plot.right()); ++x) {
            if (IsSeriesColour(image.pixel(x, probeY))) {
                blueColumns.push_back(x);
            }
        }
        ASSERT_FALSE(blueColumns.empty());
        const double expectedPixel = plot.left() + (kSpikeRow + 0.5) / kRows * plot.width();
        EXPECT_NEAR(blueColumns.front(), expectedPixel, 4.0);
        EXPECT_NEAR(blueColumns.back(), expectedPixel, 4.0);
    }
}

// Every drawn point is a real row at its own place, and each pixel column keeps the lowest
// and the highest value of the rows it covers.
TEST_F(ChartWidgetTest, ReducedLineKeepsEachColumnsExtremes) {
    constexpr std::size_t kRows = 100003;
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> values(kRows);
    for (double& value : values) {
        value = noise(random);
    }
    chart.SetModel(MakeModel(values, false, 2000));

    const int columns = chart.DrawnSlots();
    ASSERT_GT(columns, 100);
    // Column c covers the rows from kRows * c / columns up to the next column's first row.
    std::vector<std::size_t> firstRow;
    for (std::size_t c = 0; c <= static_cast<std::size_t>(columns); ++c) {
        firstRow.push_back(kRows * c / static_cast<std::size_t>(columns));
    }
    std::vector<std::set<double>> drawn(static_cast<std::size_t>(columns));
    for (const QPointF& point : chart.DrawnPoints()) {
        const auto index = static_cast<std::size_t>(point.x());
        ASSERT_EQ(static_cast<double>(index), point.x());
        ASSERT_EQ(values.at(index), point.y());
        const auto column =
            std::upper_bound(firstRow.begin(), firstRow.end(), index) - firstRow.begin() - 1;
        drawn[static_cast<std::size_t>(column)].insert(point.y());
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(columns); ++c) {
        SCOPED_TRACE(c);
        const auto begin = values.begin() + static_cast<std::ptrdiff_t>(firstRow[c]);
        const auto end = values.begin() + static_cast<std::ptrdiff_t>(firstRow[c + 1]);
        const auto [low, high] = std::minmax_element(begin, end);
        EXPECT_TRUE(drawn[c].count(*low) == 1 && drawn[c].count(*high) == 1);
        EXPECT_LE(drawn[c].size(), 2U);
    }
}

// Above 100 rows the label step is the model's divisions: about 50 labels, each the label of
// its row, and two rows in the same second keep both their (equal) labels.
TEST_F(ChartWidgetTest, ManualScaleLabelsEveryDivisionKeepingDuplicates) {
    struct Case {
        std::size_t rows;
        int divisions;
    };
    for (const Case& c : {Case{101, 2}, Case{125, 2}, Case{175, 4}, Case{225, 4}, Case{5000, 100},
                          Case{100000, 2000}}) {
        for (const bool bars : {true, false}) {
            SCOPED_TRACE(std::to_string(c.rows) + (bars ? " bars" : " line"));
            // Frames arrive faster than one a second: neighbouring labels repeat.
            const ChartModel model = MakeModel(Wave(c.rows), bars, c.divisions,
                                               2 * static_cast<std::size_t>(c.divisions));
            chart.SetModel(model);

            const QStringList labels = chart.VisibleTimeLabels();
            EXPECT_EQ(chart.LabelStep(), c.divisions);
            EXPECT_EQ(labels, ExpectedLabels(model, static_cast<std::size_t>(c.divisions)));
            EXPECT_GE(labels.size(), 40);
            EXPECT_LE(labels.size(), 63);
            EXPECT_LT(std::set<QString>(labels.begin(), labels.end()).size(),
                      static_cast<std::size_t>(labels.size()));
            ExpectReadableLabels(chart);
        }
    }
}

// An orbit chart keeps the divisions of the last ADCS chart: 2 from a table of 101 rows
// would put 5000 labels under 10000 rows. Every k-th of them stands instead, k the smallest
// that keeps them apart.
TEST_F(ChartWidgetTest, DivisionsTooFineForTheTableThinOutTheLabels) {
    const ChartModel model = MakeModel(Wave(10000), false, 2);
    chart.SetModel(model);

    const int step = chart.LabelStep();
    EXPECT_EQ(step % 2, 0);
    const double pitch = chart.PlotArea().width() / 10000.0 * step;
    EXPECT_GE(pitch, 9.0);
    EXPECT_LT(pitch - 2 * chart.PlotArea().width() / 10000.0, 9.0);
    EXPECT_EQ(chart.VisibleTimeLabels(), ExpectedLabels(model, static_cast<std::size_t>(step)));
    ExpectReadableLabels(chart);
}

// With automatic scaling the chart picks the step: every row when there is room, otherwise
// as many as fit (the orbit group can leave it automatic over thousands of rows).
TEST_F(ChartWidgetTest, AutomaticScaleFitsTheLabels) {
    for (const std::size_t rows : {30U, 100U, 5000U}) {
        SCOPED_TRACE(rows);
        const ChartModel model = MakeModel(Wave(rows), true);
        chart.SetModel(model);

        const int step = chart.LabelStep();
        const double pitch = chart.PlotArea().width() / static_cast<double>(rows) * step;
        EXPECT_GE(pitch, 13.0);
        if (step > 1) {
            EXPECT_LT(pitch * (step - 1) / step, 13.0);  // no smaller step would do
        }
        EXPECT_EQ(chart.VisibleTimeLabels(), ExpectedLabels(model, static_cast<std::size_t>(step)));
        ExpectReadableLabels(chart);
    }
}

TEST_F(ChartWidgetTest, ZeroRowsLeaveAnEmptyChart) {
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars ? "bars" : "line");
        chart.SetModel(MakeModel(Wave(500), bars, 10));
        ASSERT_GT(chart.DrawnPointCount(), 0);

        chart.SetModel(MakeModel({}, bars, 10));
        EXPECT_EQ(chart.ShowsBars(), bars);
        EXPECT_EQ(chart.DrawnPointCount(), 0);
        EXPECT_TRUE(chart.DrawnPoints().isEmpty());
        EXPECT_TRUE(chart.VisibleTimeLabels().isEmpty());
        EXPECT_FALSE(chart.grab().isNull());
    }
}

// Y labels keep the axis's own text up to 12 characters; longer ones (orbit floats near the
// float limit have 40 digits) take the exponent form and the plot keeps its width.
TEST_F(ChartWidgetTest, LongYLabelsTakeTheExponentForm) {
    const struct {
        std::vector<double> values;
        QStringList expected;  // empty: the axis's own labels
    } cases[] = {
        {{3.0, -1.5, 9.0}, {}},
        {{0.001, 0.004}, {}},
        {{1e9, 3e9}, {}},  // "3000000000.0" has 12 characters and stays
        {{1e10, 3e10}, {"1E+10", "1.5E+10", "2E+10", "2.5E+10", "3E+10"}},  // 13 characters
        {{0.0, 3.4e38, 2.9e38}, {"0.0", "1E+38", "2E+38", "3E+38", "4E+38"}},
        {{-3.40282346638529e38, 3.40282346638529e38},
         {"-4E+38", "-2E+38", "0.0", "2E+38", "4E+38"}},
    };
    for (const bool bars : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << (bars ? "bars " : "line ") << c.values.back());
            chart.SetModel(MakeModel(c.values, bars));
            QCoreApplication::processEvents();
            const QStringList shown = ShownYLabels(chart);
            EXPECT_EQ(shown, chart.YLabels());
            EXPECT_EQ(chart.OwnYLabels(), !c.expected.isEmpty());
            if (!c.expected.isEmpty()) {
                EXPECT_EQ(shown, c.expected);
            }
            for (const QString& text : shown) {
                EXPECT_LE(text.size(), 12) << text.toStdString();
            }
            EXPECT_GE(shown.size(), 3);
            EXPECT_LT(chart.PlotArea().left(), 100.0);  // the labels leave the plot its room
        }
    }
}

// A wider plot gets more columns and its labels move with it.
TEST_F(ChartWidgetTest, ResizingReducesAgainForTheNewWidth) {
    chart.SetModel(MakeModel(Wave(100000), false, 2000));
    const int before = chart.DrawnSlots();

    chart.resize(1000, 320);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.DrawnSlots() > before + 200; }));
    EXPECT_NEAR(chart.DrawnSlots(), chart.PlotArea().width(), 2.0);
    EXPECT_EQ(chart.VisibleTimeLabels().size(), 50);
    ExpectReadableLabels(chart);
    const QList<QRectF> rects = chart.TimeLabelRects();
    EXPECT_GT(rects.back().left(), 900.0);  // the labels spread over the new width
}

// A model shown in place that only grows (a followed log) is drawn from its new rows; the
// picture must be the one a chart given the same models whole shows: while the rows still
// fit, when they start to be reduced, and when new extremes move the Y axis.
TEST_F(ChartWidgetTest, GrowingModelDrawsLikeTheWholeModel) {
    ChartWidget whole;
    whole.resize(chart.size());
    whole.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole));
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars ? "bars" : "line");
        ChartModel model = MakeModel(Wave(300), bars, 0, 3);
        model.rowSet = 7;
        chart.ShowModel(model);
        whole.SetModel(model);
        std::size_t row = model.values.size();
        for (const std::size_t piece : {1U, 700U, 3U, 5000U, 1U, 20000U, 64U}) {
            for (std::size_t i = 0; i < piece; ++i, ++row) {
                double value = 0.5 + 0.1 * std::sin(static_cast<double>(row) / 500.0);
                if (row == 900) {
                    value = NAN;
                } else if (row == 6001) {
                    value = -3.0;  // a new low: the Y axis changes
                } else if (row == 26000) {
                    value = 250000.5;  // a new high with a long label
                }
                model.values.push_back(value);
                model.labels.push_back(Label(TimeOfDay(76000 + row / 3)));
            }
            if (model.values.size() > 1000) {
                model.autoScale = false;
                model.divisionsPerLabel = model.divisionsPerTick =
                    static_cast<int>(model.values.size() / 50);
            }
            ++model.revision;
            chart.ShowModel(model);
            whole.SetModel(model);
            SCOPED_TRACE(model.values.size());
            ASSERT_EQ(chart.RowCount(), model.values.size());
            EXPECT_EQ(chart.DrawnPoints(), whole.DrawnPoints());
            EXPECT_EQ(chart.VisibleTimeLabels(), whole.VisibleTimeLabels());
            EXPECT_EQ(chart.YLabels(), whole.YLabels());
            EXPECT_EQ(chart.grab().toImage(), whole.grab().toImage());
        }
        // Rows made anew are read anew.
        model.values.assign(model.values.size(), 2.0);
        model.rowSet = 8;
        chart.ShowModel(model);
        whole.SetModel(model);
        EXPECT_EQ(chart.DrawnPoints(), whole.DrawnPoints());
        EXPECT_EQ(chart.YLabels(), whole.YLabels());
    }
}

// Large tables fill the plot as bars and as a line; the pictures are saved for a person to
// look at when ORVANTA_SCREENSHOT_DIR names a directory.
TEST_F(ChartWidgetTest, LargeTablesFillThePlot) {
    std::vector<double> values(100000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = 12.0 * std::sin(static_cast<double>(i) / 9000.0) +
                    std::sin(static_cast<double>(i) / 150.0) + (i == 61000 ? 40.0 : 0.0);
    }
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars ? "bars" : "line");
        chart.SetModel(MakeModel(values, bars, 2000, 3));
        // The series covers the plot from end to end: no outline hides a one-pixel bar.
        const QImage image = chart.grab().toImage();
        const QRect plot = chart.PlotArea().toRect();
        int covered = 0;
        for (int x = plot.left() + 1; x < plot.right(); ++x) {
            for (int y = plot.top(); y <= plot.bottom(); ++y) {
                if (IsSeriesColour(image.pixel(x, y))) {
                    ++covered;
                    break;
                }
            }
        }
        EXPECT_GE(covered, plot.width() - 4);
        SaveScreenshot(chart, bars ? "chart_100k_bars.png" : "chart_100k_line.png");
    }
    chart.SetModel(MakeModel(Wave(101), true, 2));
    SaveScreenshot(chart, "chart_101_bars.png");
    chart.SetModel(MakeModel(Wave(40), false));
    SaveScreenshot(chart, "chart_40_line_auto.png");
}

}  // namespace
}  // namespace orvanta
