// View > Plots...: the Plots window over loaded capture logs, driven with real mouse, wheel and
// key events on the offscreen platform: zoom around the cursor, pan, reset, rubber band, the
// cursor readout, a click that moves the main window's navigator, a pane per unit, typed times,
// the window's place, the exports and the map.
#include <qcustomplot.h>

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "core/receive_time.h"
#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "viewer/qt/ground_track_view.h"
#include "viewer/qt/plots_window.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

constexpr std::int64_t kS = 1'000'000'000;

// A mouse move without a button, as the pointer passing over a widget sends it (QTest moves
// the cursor itself then, which the offscreen platform does not turn into events).
void HoverAt(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

std::int64_t At(const std::string& line) {
    return ParseReceiveTime(line)->Nanoseconds();
}

// Two passes: 40 frames a second apart from 21:00:00, and 20 more from 21:30:00; one frame
// whose receive line holds no valid time. Battery volts are (20 + k % 9) x 20 mV.
std::string Passes() {
    std::string text;
    for (int k = 0; k < 60; ++k) {
        const std::string time = k < 40 ? RxTime(0, k) : RxTime(30, k - 40);
        text += FrameBlock(time, BeaconFrame(0, static_cast<std::uint8_t>(20 + k % 9),
                                             static_cast<std::int16_t>(300 * k)));
        if (k == 10) {
            text += FrameBlock("2017-02-30 21:00:00", BeaconFrame(0, 1, 1));  // no such day
        }
    }
    return text;
}

class PlotsWindowTest : public WindowFixture {
  protected:
    void SetUp() override {
        // The window's place is kept in a state folder of this test.
        state_ = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(Path("state")));
        Start(profile_);
        ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("pass.txt", Passes())}));
        QAction* plots = Action("MenuViewPlots");
        ASSERT_NE(plots, nullptr);
        plots->trigger();
        plots_ = window_->Plots();
        ASSERT_NE(plots_, nullptr);
        plots_->resize(1100, 620);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plots_));
        ASSERT_TRUE(plots_->ShowField("eps_bat_volt"));
        ASSERT_TRUE(plots_->ShowField("adcs_quart_3"));
        plot_ = plots_->Plot();
    }

    void TearDown() override { qputenv("XDG_STATE_HOME", state_); }

    void Wheel(QPoint at, int delta) {
        QWheelEvent event(at, plot_->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot_, &event);
    }
    QPoint Middle() const { return plot_->axisRect()->rect().center(); }
    double PerPixel() const {
        return static_cast<double>(plots_->To() - plots_->From()) / plot_->axisRect()->width();
    }

    BeaconProfile profile_;
    PlotsWindow* plots_ = nullptr;
    QCustomPlot* plot_ = nullptr;
    QByteArray state_;
};

TEST_F(PlotsWindowTest, ViewMenuOpensPlotsOfUtcTimeAndCountsRecordsWithoutTime) {
    EXPECT_EQ(plots_->windowTitle(), "orvanta1_beacon - Plots");
    EXPECT_EQ(window_->menuBar()->actions().last()->text(), "View");
    EXPECT_EQ(plots_->UntimedText(), "1 record without a receive time");
    ASSERT_EQ(plots_->Series().size(), 2u);
    EXPECT_EQ(plots_->Series()[0]->Samples().size(), 60u);
    // Everything is shown: both passes with a little margin.
    EXPECT_LT(plots_->From(), At("2017-07-27 21:00:00"));
    EXPECT_GT(plots_->To(), At("2017-07-27 21:30:19"));
    ASSERT_FALSE(plots_->TimeLabels().isEmpty());
    EXPECT_TRUE(plots_->TimeLabels().front().startsWith("2017-07-27 "))
        << plots_->TimeLabels().front().toStdString();
    // The gap between the passes breaks the line.
    const auto data = plot_->graph(0)->data();
    int breaks = 0;
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        breaks += std::isnan(it->value) ? 1 : 0;
    }
    EXPECT_EQ(breaks, 1);

    // Presets: the last pass, then everything again.
    QTest::mouseClick(plots_->findChild<QPushButton*>("LastPass"), Qt::LeftButton);
    EXPECT_LE(plots_->From(), At("2017-07-27 21:30:00"));
    EXPECT_GT(plots_->From(), At("2017-07-27 21:29:00"));
    QTest::mouseClick(plots_->findChild<QPushButton*>("All"), Qt::LeftButton);
    EXPECT_LT(plots_->From(), At("2017-07-27 21:00:00"));
}

// A new batch is read from its first record even when it holds more records than the last
// one and nothing was drawn between clearing the tables and loading it.
TEST_F(PlotsWindowTest, ALargerBatchLoadedWithoutARedrawReplacesTheSamples) {
    std::string text;
    for (int k = 0; k < 90; ++k) {
        text += FrameBlock(RxTime(50 + k / 60, k % 60), BeaconFrame(0, 7, 0));  // 7 x 20 mV each
    }
    viewer_->BeginOpen();
    viewer_->SetSelection({Log("larger.txt", text)});
    ASSERT_TRUE(viewer_->LoadList());
    plots_->Refresh();
    const PlotSeries& volts = *plots_->Series()[0];
    ASSERT_EQ(volts.Size(), 90u);
    for (std::size_t k = 0; k < volts.Size(); ++k) {
        ASSERT_EQ(volts.Sample(k).value, 140.0) << k;
        const int second = static_cast<int>(k);
        ASSERT_EQ(volts.Sample(k).time, At(RxTime(50 + second / 60, second % 60))) << k;
    }
}

TEST_F(PlotsWindowTest, WheelZoomsAroundTheCursorDragPansKeysAndResetRestore) {
    const std::int64_t from = plots_->From();
    const std::int64_t to = plots_->To();
    const QPoint at(plot_->axisRect()->left() + plot_->axisRect()->width() / 4, Middle().y());
    const double key = plot_->xAxis->pixelToCoord(at.x());
    const double lower = plot_->xAxis->range().lower;
    const std::int64_t cursor = from + static_cast<std::int64_t>(std::llround((key - lower) * kS));

    Wheel(at, 120);  // one notch in: the range keeps 0.8 of its width around the cursor
    const double tolerance = 2e-3 * static_cast<double>(to - from);
    EXPECT_NEAR(static_cast<double>(plots_->To() - plots_->From()), 0.8 * (to - from), tolerance);
    EXPECT_NEAR(static_cast<double>(plots_->From()), cursor + 0.8 * (from - cursor), tolerance);
    EXPECT_NEAR(static_cast<double>(plots_->To()), cursor + 0.8 * (to - cursor), tolerance);
    Wheel(at, -120);
    EXPECT_NEAR(static_cast<double>(plots_->From()), static_cast<double>(from), tolerance);

    // A drag of 100 pixels to the right shows earlier times (the axis labels may take a few
    // pixels more or less of the plot's width meanwhile).
    const std::int64_t before = plots_->From();
    const double perPixel = PerPixel();
    QTest::mousePress(plot_, Qt::LeftButton, {}, Middle());
    QTest::mouseMove(plot_, Middle() + QPoint(50, 0));
    QTest::mouseMove(plot_, Middle() + QPoint(100, 0));
    QTest::mouseRelease(plot_, Qt::LeftButton, {}, Middle() + QPoint(100, 0));
    EXPECT_NEAR(static_cast<double>(before - plots_->From()), 100 * perPixel, 5 * perPixel);

    // Keys: + zooms in, Right pans later, Home shows everything again.
    plot_->setFocus();
    const std::int64_t width = plots_->To() - plots_->From();
    QTest::keyClick(plot_, Qt::Key_Plus);
    EXPECT_NEAR(static_cast<double>(plots_->To() - plots_->From()), 0.8 * width, 1e-3 * width);
    const std::int64_t left = plots_->From();
    QTest::keyClick(plot_, Qt::Key_Right);
    EXPECT_GT(plots_->From(), left);
    QTest::keyClick(plot_, Qt::Key_Home);
    EXPECT_EQ(plots_->From(), from);
    EXPECT_EQ(plots_->To(), to);

    // A shift-drag zooms to the band between press and release.
    const QPoint a(plot_->axisRect()->left() + 100, Middle().y());
    const QPoint b(plot_->axisRect()->left() + 300, Middle().y());
    const double perPixelNow = PerPixel();
    const std::int64_t expectedFrom =
        from + static_cast<std::int64_t>((a.x() - plot_->axisRect()->left()) * perPixelNow);
    QTest::mousePress(plot_, Qt::LeftButton, Qt::ShiftModifier, a);
    QTest::mouseMove(plot_, b);
    QTest::mouseRelease(plot_, Qt::LeftButton, Qt::ShiftModifier, b);
    EXPECT_NEAR(static_cast<double>(plots_->From()), static_cast<double>(expectedFrom),
                2 * perPixelNow);
    EXPECT_NEAR(static_cast<double>(plots_->To() - plots_->From()), 200 * perPixelNow,
                2 * perPixelNow);
}

TEST_F(PlotsWindowTest, HoverReadsTheNearestSampleAndAClickMovesTheNavigator) {
    QTest::mouseClick(plots_->findChild<QPushButton*>("LastPass"), Qt::LeftButton);
    const PlotSample sample = plots_->Series()[0]->Sample(47);  // record 49 (one untimed)
    const QPoint at = plots_->PixelOf(0, sample.time, sample.value);
    HoverAt(plot_, at + QPoint(2, 1));
    ASSERT_TRUE(plots_->LastHover());
    EXPECT_EQ(plots_->LastHover()->sample.record, sample.record);
    const QString readout = plots_->findChild<QLabel*>("Readout")->text();
    EXPECT_TRUE(readout.contains("2017-07-27 21:30:07.000 UTC")) << readout.toStdString();
    EXPECT_TRUE(readout.contains(QString::number(sample.value) + " mV")) << readout.toStdString();
    EXPECT_TRUE(readout.contains("record 49")) << readout.toStdString();

    QTest::mouseClick(plot_, Qt::LeftButton, {}, at);
    EXPECT_EQ(viewer_->State().navigator.position, 49);
    EXPECT_EQ(Child<QLineEdit>("Text2")->text(), "#49 / 61");
}

// Anywhere over the panes a line marks the pointer's time across all of them, and beside it
// stand every field's value at that time; leaving the plot takes both away.
TEST_F(PlotsWindowTest, TheCursorLineCrossesAllPanesWithEveryValueBesideIt) {
    plots_->SetRange(At("2017-07-27 21:00:00"), At("2017-07-27 21:00:39"));
    auto* readout = plot_->findChild<QLabel*>("Readout");
    auto* line = plot_->findChild<QWidget*>("CursorLine");
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(line, nullptr);
    // Sample 5: (20 + 5) x 20 = 500 mV, high in the volts' pane; the pointer at the top of it.
    const PlotSample volts = plots_->Series()[0]->Sample(5);
    const PlotSample quart = plots_->Series()[1]->Sample(5);
    ASSERT_EQ(volts.value, 500);
    const QRect panes = plots_->PanesRect();
    const QPoint at(plots_->PixelOf(0, volts.time, 0).x() + 2, panes.top() + 3);
    HoverAt(plot_, at);
    ASSERT_TRUE(line->isVisible());
    EXPECT_NEAR(line->geometry().center().x(), at.x(), 3);
    EXPECT_EQ(line->geometry().top(), panes.top());
    EXPECT_EQ(line->geometry().bottom(), panes.bottom());
    ASSERT_TRUE(readout->isVisible());
    const QString text = readout->text();
    EXPECT_TRUE(text.contains("2017-07-27 21:00:05")) << text.toStdString();
    EXPECT_TRUE(text.contains("EPS Bat Volt: 500 mV")) << text.toStdString();
    EXPECT_TRUE(text.contains("ADCS Quart #3: " + QString::number(quart.value)))
        << text.toStdString();
    EXPECT_LT(std::abs(readout->geometry().left() - at.x()), 40);
    EXPECT_TRUE(panes.contains(readout->geometry()));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plot_, &leave);
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(readout->isVisible());
}

// In the X-Y view the point under the pointer is read out beside it, and a click on it moves
// the main window's navigator to its record.
TEST_F(PlotsWindowTest, XYHoverReadsAPointAndAClickShowsItsRecord) {
    QTest::mouseClick(plots_->findChild<QCheckBox*>("XYPlot"), Qt::LeftButton);
    ASSERT_TRUE(plots_->Pairs());
    const XYPoint p = plots_->Pairs()->points[47];  // record 49 (one untimed)
    ASSERT_EQ(p.record, 49);
    const QPoint at(static_cast<int>(std::lround(plot_->xAxis->coordToPixel(p.x))),
                    static_cast<int>(std::lround(plot_->yAxis->coordToPixel(p.y))));
    HoverAt(plot_, at + QPoint(1, 1));
    ASSERT_TRUE(plots_->LastHover());
    auto* readout = plot_->findChild<QLabel*>("Readout");
    ASSERT_TRUE(readout->isVisible());
    EXPECT_TRUE(readout->text().contains("record 49")) << readout->text().toStdString();
    EXPECT_TRUE(readout->text().contains("EPS Bat Volt: " + QString::number(p.x) + " mV"))
        << readout->text().toStdString();
    QTest::mouseClick(plot_, Qt::LeftButton, {}, at);
    EXPECT_EQ(viewer_->State().navigator.position, 49);
}

// The window is narrow enough to sit beside the main window, and opens again where it was
// closed, in the same run and in the next one.
TEST_F(PlotsWindowTest, NarrowEnoughToSitBesideAndKeepsItsPlaceAcrossRuns) {
    EXPECT_LE(plots_->minimumSizeHint().width(), 800);
    EXPECT_LE(plots_->minimumWidth(), 800);
    const QRect place(40, 30, 720, 520);
    plots_->setGeometry(place);
    ASSERT_EQ(plots_->geometry(), place);
    ASSERT_TRUE(plots_->close());
    EXPECT_TRUE(QFile::exists(PlotsWindow::PlaceFile()));
    EXPECT_TRUE(PlotsWindow::PlaceFile().startsWith(qEnvironmentVariable("XDG_STATE_HOME")));
    plots_->move(0, 0);
    Action("MenuViewPlots")->trigger();
    EXPECT_EQ(plots_->geometry(), place);

    // The next run: a new main window and Plots window.
    window_.reset();
    Start(profile_);
    Action("MenuViewPlots")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->Plots()));
    EXPECT_EQ(window_->Plots()->geometry(), place);
}

// A full time typed into From and To gives that time to the second; one that is not a time
// is refused where it was typed, and the range stays.
TEST_F(PlotsWindowTest, TypedTimesGiveThatTimeAndAWrongOneIsRefused) {
    auto* from = plots_->findChild<QLineEdit*>("RangeFrom");
    auto* to = plots_->findChild<QLineEdit*>("RangeTo");
    const auto type = [](QLineEdit* edit, const char* text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    };
    type(from, "2017-07-27 21:04:35");
    type(to, "2017-07-27 21:45:30");
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(plots_->From(), At("2017-07-27 21:04:35"));
    EXPECT_EQ(plots_->To(), At("2017-07-27 21:45:30"));
    type(from, "2017-07-27T21:00:10.250");
    QTest::mouseClick(plots_->findChild<QPushButton*>("ApplyRange"), Qt::LeftButton);
    EXPECT_EQ(plots_->From(), At("2017-07-27 21:00:10") + kS / 4);
    EXPECT_FALSE(from->property("invalid").toBool());

    for (const char* wrong : {"2017-07-27 24:10:00", "2017-02-30 21:00:00", "21:00", "soon"}) {
        type(from, wrong);
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(plots_->From(), At("2017-07-27 21:00:10") + kS / 4) << wrong;
        EXPECT_TRUE(from->property("invalid").toBool()) << wrong;
        EXPECT_FALSE(from->styleSheet().isEmpty()) << wrong;
        EXPECT_TRUE(plots_->StatusText().contains("not a time")) << wrong;
    }
    type(from, "2017-07-27 21:00:00");  // typing again clears the mark
    EXPECT_FALSE(from->property("invalid").toBool());
}

// Each unit gets a pane of its own: stacked, one time axis for all, the y axis in its trace's
// colour, the legend above them. A pane's y range stays while the time range moves, until the
// user asks for it to be fitted: the Auto-scale Y button, or a double click on the axis.
TEST_F(PlotsWindowTest, EachUnitHasItsOwnPaneWhoseYRangeStaysUntilAskedToFit) {
    ASSERT_EQ(plot_->axisRectCount(), 2);  // mV and no unit
    const QCPGraph* volts = plot_->graph(0);
    const QCPGraph* quart = plot_->graph(1);
    const QCPAxisRect* top = volts->keyAxis()->axisRect();
    const QCPAxisRect* bottom = quart->keyAxis()->axisRect();
    ASSERT_NE(top, bottom);
    EXPECT_LT(top->rect().bottom(), bottom->rect().top());
    EXPECT_EQ(top->rect().left(), bottom->rect().left());
    EXPECT_EQ(top->rect().right(), bottom->rect().right());
    for (const QCPGraph* graph : {volts, quart}) {
        EXPECT_EQ(graph->valueAxis()->basePen().color(), graph->pen().color());
        EXPECT_EQ(graph->valueAxis()->tickLabelColor(), graph->pen().color());
    }
    EXPECT_FALSE(plot_->legend->outerRect().intersects(plots_->PanesRect()));
    EXPECT_TRUE(plots_->PanesRect().contains(top->rect()));

    // Zoomed to three samples of 400, 420 and 440 mV: both panes show that time, the volts
    // keep the range of everything (400 to 560 mV).
    const QCPRange all = volts->valueAxis()->range();
    EXPECT_LT(all.lower, 400);
    EXPECT_GT(all.upper, 560);
    plots_->SetRange(At("2017-07-27 21:00:00"), At("2017-07-27 21:00:02"));
    EXPECT_EQ(volts->keyAxis()->range(), quart->keyAxis()->range());
    EXPECT_EQ(volts->valueAxis()->range(), all);
    QTest::keyClick(plot_, Qt::Key_Left);
    EXPECT_EQ(volts->valueAxis()->range(), all);

    // Auto-scale fits each pane to what is shown, and keeps fitting as the view moves.
    plots_->SetRange(At("2017-07-27 21:00:00"), At("2017-07-27 21:00:02"));
    QTest::mouseClick(plots_->findChild<QPushButton*>("AutoScaleY"), Qt::LeftButton);
    EXPECT_GT(volts->valueAxis()->range().lower, 390);
    EXPECT_LT(volts->valueAxis()->range().upper, 450);
    EXPECT_GT(volts->valueAxis()->range().upper, 440);
    QTest::mouseClick(plots_->findChild<QPushButton*>("AutoScaleY"), Qt::LeftButton);  // off
    const QCPRange narrow = volts->valueAxis()->range();
    plots_->ResetRange();
    EXPECT_EQ(volts->valueAxis()->range(), narrow);

    // A double click on the volts' axis fits that pane once.
    plot_->replot();
    const QPoint axis(top->rect().left() - 12, top->rect().center().y());
    QTest::mouseDClick(plot_, Qt::LeftButton, {}, axis);
    EXPECT_LT(volts->valueAxis()->range().lower, 400);
    EXPECT_GT(volts->valueAxis()->range().upper, 560);
}

// Under a dark theme the plot is dark too, its time axis and labels light.
TEST_F(PlotsWindowTest, ADarkThemeDrawsThePlotDark) {
    QPalette dark = plots_->palette();
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(224, 224, 224));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(224, 224, 224));
    plots_->setPalette(dark);
    const QImage image = plot_->toPixmap().toImage();
    const QRect pane = plot_->axisRect()->rect();
    EXPECT_LT(QColor(image.pixel(pane.left() + 3, pane.top() + 3)).lightness(), 60);
    EXPECT_LT(QColor(image.pixel(2, 2)).lightness(), 60);
    const QCPAxis* time = plot_->graph(1)->keyAxis();
    EXPECT_GT(time->basePen().color().lightness(), 180);
    EXPECT_GT(time->tickLabelColor().lightness(), 180);
}

TEST_F(PlotsWindowTest, FieldsOfDifferentUnitsGetTheirOwnAxes) {
    EXPECT_EQ(plots_->AxisCount(), 2);  // mV and no unit
    ASSERT_TRUE(plots_->ShowField("adcs_quart_3", false));
    EXPECT_EQ(plots_->AxisCount(), 1);
    // The field list finds fields by caption, unit or key.
    auto* search = plots_->findChild<QLineEdit*>("FieldSearch");
    QTest::keyClicks(search, "quart");
    auto* list = plots_->findChild<QListWidget*>("FieldList");
    int visible = 0;
    for (int i = 0; i < list->count(); ++i) {
        visible += list->item(i)->isHidden() ? 0 : 1;
    }
    EXPECT_EQ(visible, 3);  // ADCS Quart #1 to #3
}

TEST_F(PlotsWindowTest, ExportsTheShownRangeAsCsvAndThePlotAsSvgAndPng) {
    plots_->SetRange(At("2017-07-27 21:00:10"), At("2017-07-27 21:00:19"));
    const std::string csv = plots_->ShownCsv();
    int rows = 0;
    for (const char c : csv) {
        rows += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(rows, 1 + 10);  // header and 21:00:10 to 21:00:19
    EXPECT_EQ(csv.substr(0, csv.find('\r')), "time_utc,eps_bat_volt (mV),adcs_quart_3");
    EXPECT_NE(csv.find("2017-07-27T21:00:10Z,"), std::string::npos);
    EXPECT_EQ(csv.find("2017-07-27T21:00:20Z"), std::string::npos);

    const QString svg = QString::fromStdString(Path("plot.svg"));
    ASSERT_TRUE(plots_->SaveSvg(svg));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int paths = 0;
    QString texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && (xml.name() == u"path" || xml.name() == u"polyline")) {
            ++paths;
        }
        if (xml.isCharacters()) {
            texts += xml.text();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(paths, 2);
    EXPECT_TRUE(texts.contains("EPS Bat Volt [mV]"));
    EXPECT_TRUE(texts.contains("ADCS Quart #3"));

    const QString png = QString::fromStdString(Path("plot.png"));
    ASSERT_TRUE(plots_->SavePng(png));
    EXPECT_FALSE(QImage(png).isNull());
}

// The X-Y plot starts on the fields plotted (X the first, Y the second), its extreme points
// inside the frame.
TEST_F(PlotsWindowTest, XYPlotPairsTheFieldsPlottedInsideItsFrame) {
    auto* xField = plots_->findChild<QComboBox*>("XField");
    auto* yField = plots_->findChild<QComboBox*>("YField");
    QTest::mouseClick(plots_->findChild<QCheckBox*>("XYPlot"), Qt::LeftButton);
    EXPECT_TRUE(xField->currentText().endsWith("(eps_bat_volt)"))
        << xField->currentText().toStdString();
    EXPECT_TRUE(yField->currentText().endsWith("(adcs_quart_3)"))
        << yField->currentText().toStdString();
    ASSERT_TRUE(plots_->Pairs());
    EXPECT_EQ(plots_->Pairs()->points.size(), 60u);
    EXPECT_EQ(plots_->Pairs()->leftOut, 0);
    const auto [xLow, xHigh] =
        std::minmax_element(plots_->Pairs()->points.begin(), plots_->Pairs()->points.end(),
                            [](const XYPoint& a, const XYPoint& b) { return a.x < b.x; });
    EXPECT_EQ(xLow->x, 400);  // 20 x 20 mV
    const QRect frame = plot_->axisRect()->rect();
    for (const XYPoint* p : {&*xLow, &*xHigh}) {
        const double px = plot_->xAxis->coordToPixel(p->x);
        const double py = plot_->yAxis->coordToPixel(p->y);
        EXPECT_GT(px, frame.left() + 3);
        EXPECT_LT(px, frame.right() - 3);
        EXPECT_GT(py, frame.top() + 3);
        EXPECT_LT(py, frame.bottom() - 3);
    }

    // With one field plotted, Y is the next field of the list.
    ASSERT_TRUE(plots_->ShowField("adcs_quart_3", false));
    EXPECT_TRUE(xField->currentText().endsWith("(eps_bat_volt)"));
    EXPECT_EQ(yField->currentIndex(), xField->currentIndex() + 1);
    EXPECT_NE(plots_->Pairs()->points.front().x, plots_->Pairs()->points.front().y);
}

TEST_F(PlotsWindowTest, TheMapShowsTheTrackOfTheRangeWithHover) {
    plots_->Tabs()->setCurrentWidget(plots_->Map());
    GroundTrackView* map = plots_->Map();
    EXPECT_EQ(map->Track().size(), 60u);
    QTest::mouseClick(plots_->findChild<QPushButton*>("LastPass"), Qt::LeftButton);
    EXPECT_EQ(map->Track().size(), 20u);
    const TrackPoint& p = map->Track()[5];
    HoverAt(map, map->PixelOf(p.latitude, p.longitude).toPoint());
    EXPECT_TRUE(map->HoverText().contains("UTC   lat ")) << map->HoverText().toStdString();
    EXPECT_TRUE(map->HoverText().contains("record")) << map->HoverText().toStdString();

    // The from/to entry applies to the map too, also with no field shown.
    ASSERT_TRUE(plots_->ShowField("eps_bat_volt", false));
    ASSERT_TRUE(plots_->ShowField("adcs_quart_3", false));
    plots_->findChild<QLineEdit*>("RangeFrom")->setText("2017-07-27 21:00:10");
    plots_->findChild<QLineEdit*>("RangeTo")->setText("2017-07-27 21:00:19");
    QTest::mouseClick(plots_->findChild<QPushButton*>("ApplyRange"), Qt::LeftButton);
    ASSERT_EQ(map->Track().size(), 10u);
    EXPECT_EQ(map->Track().front().time, At("2017-07-27 21:00:10"));
    EXPECT_EQ(map->Track().back().time, At("2017-07-27 21:00:19"));
}

// During File > Follow new samples appear, and a view that showed the newest time moves along
// with them, keeping its width.
class PlotsFollowTest : public WindowFixture {
  protected:
    void SetUp() override { Start(profile_); }
    static std::string Blocks(int first, int last) {
        std::string text;
        for (int k = first; k <= last; ++k) {
            text += FrameBlock(RxTime(1, k), BeaconFrame(0, static_cast<std::uint8_t>(k), 0));
        }
        return text;
    }
    // File > Follow of a log of 10 blocks, then the Plots window.
    PlotsWindow* FollowAndOpenPlots() {
        path_ = Log("live.txt", Blocks(0, 9));
        chooser_->answers.push_back(std::vector<std::string>{path_});
        shown_ = std::make_unique<QSignalSpy>(&window_->Follower(), &FollowController::PieceShown);
        Action("MenuFileFollow")->trigger();
        EXPECT_TRUE(shown_->wait(5000));
        Action("MenuViewPlots")->trigger();
        return window_->Plots();
    }
    // 20 more blocks appended to the followed log; waits until `arrived` says they were shown.
    void AppendAndWait(const std::function<bool()>& arrived) {
        std::FILE* file = std::fopen(path_.c_str(), "ab");
        const std::string more = Blocks(10, 29);
        std::fwrite(more.data(), 1, more.size(), file);
        std::fclose(file);
        for (int i = 0; i < 50 && !arrived(); ++i) {
            shown_->wait(200);
        }
    }
    BeaconProfile profile_;
    std::string path_;
    std::unique_ptr<QSignalSpy> shown_;
};

TEST_F(PlotsFollowTest, NewSamplesAppearAndTheViewScrollsAlong) {
    PlotsWindow* plots = FollowAndOpenPlots();
    ASSERT_TRUE(plots->ShowField("eps_bat_volt"));
    ASSERT_EQ(plots->Series()[0]->Samples().size(), 10u);
    const std::int64_t width = plots->To() - plots->From();
    EXPECT_GE(plots->To(), At("2017-07-27 21:01:09"));
    plots->Tabs()->setCurrentWidget(plots->Map());  // the map follows as well
    ASSERT_EQ(plots->Map()->Track().size(), 10u);

    AppendAndWait([plots] { return plots->Series()[0]->Samples().size() >= 30; });
    ASSERT_EQ(plots->Series()[0]->Samples().size(), 30u);
    EXPECT_GE(plots->To(), At("2017-07-27 21:01:29"));
    EXPECT_EQ(plots->To() - plots->From(), width);
    ASSERT_FALSE(plots->Map()->Track().empty());
    EXPECT_EQ(plots->Map()->Track().back().time, At("2017-07-27 21:01:29"));
    EXPECT_EQ(plots->Map()->Track().back().record, 30);
    window_->Follower().Stop();
}

TEST_F(PlotsFollowTest, TheMapAloneFollowsToo) {
    PlotsWindow* plots = FollowAndOpenPlots();
    plots->Tabs()->setCurrentWidget(plots->Map());
    ASSERT_EQ(plots->Map()->Track().size(), 10u);

    AppendAndWait([plots] { return plots->Map()->Track().size() >= 30; });
    EXPECT_EQ(plots->Map()->Track().size(), 30u);
    window_->Follower().Stop();
}

// A dense view is drawn per pixel column; the picture must still hold every sample: each
// column of the rendered plot covers the lowest and highest value of the samples drawn in it
// (spikes included), and no line crosses the gap between two passes.
class PlotsPixelTest : public WindowFixture {
  protected:
    // The checks on the rendered plot, of the samples of its third series.
    static void ExpectSamplesInked(PlotsWindow* plots, const std::vector<PlotSample>& samples) {
        QCustomPlot* plot = plots->Plot();
        ASSERT_TRUE(plot->notAntialiasedElements().testFlag(QCP::aePlottables)) << "not dense";
        const QImage image = plot->toPixmap().toImage();
        const QRgb ink = plot->graph(2)->pen().color().rgb();
        const QRect area = plot->axisRect()->rect();
        const auto inked = [&](int x, int y) { return image.pixel(x, y) == ink; };

        // Per pixel column, the samples' extremes in pixels (y grows downwards).
        std::map<int, std::pair<int, int>> columns;
        for (const PlotSample& s : samples) {
            const QPoint at = plots->PixelOf(2, s.time, s.value);
            auto [it, fresh] = columns.emplace(at.x(), std::make_pair(at.y(), at.y()));
            it->second = {std::min(it->second.first, at.y()), std::max(it->second.second, at.y())};
        }
        int checked = 0;
        for (const auto& [x, span] : columns) {
            if (x <= area.left() || x >= area.right()) {
                continue;
            }
            // The whole span is inked, give or take a pixel at its ends.
            for (int y = span.first + 1; y <= span.second - 1; ++y) {
                ASSERT_TRUE(inked(x, y)) << "column " << x << " row " << y;
            }
            for (const int end : {span.first, span.second}) {
                EXPECT_TRUE(inked(x, end - 1) || inked(x, end) || inked(x, end + 1))
                    << "column " << x << " row " << end;
            }
            ++checked;
        }
        EXPECT_GT(checked, area.width() / 2);
        // The spikes are the highest and the lowest sample, and inked.
        const auto [lowest, highest] = std::minmax_element(
            samples.begin(), samples.end(),
            [](const PlotSample& a, const PlotSample& b) { return a.value < b.value; });
        EXPECT_EQ(highest->record, 1235);
        EXPECT_EQ(lowest->record, 5679);
        for (const PlotSample& spike : {*highest, *lowest}) {
            const QPoint at = plots->PixelOf(2, spike.time, spike.value);
            EXPECT_TRUE(inked(at.x(), at.y() - 1) || inked(at.x(), at.y()) ||
                        inked(at.x(), at.y() + 1))
                << "record " << spike.record;
        }

        // Nothing of the line between the passes.
        const int endOfFirst = plots->PixelOf(2, samples[3999].time, 0).x();
        const int startOfSecond = plots->PixelOf(2, samples[4000].time, 0).x();
        ASSERT_GT(startOfSecond - endOfFirst, 50);
        for (int x = endOfFirst + 2; x <= startOfSecond - 2; ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                ASSERT_FALSE(inked(x, y)) << "column " << x << " row " << y;
            }
        }
    }

    BeaconProfile profile_;
};

TEST_F(PlotsPixelTest, EveryPixelColumnCoversItsSamplesAndGapsStayOpen) {
    Start(profile_);
    // Two passes of 4,000 frames a quarter second apart, six minutes between them; battery
    // volts (20 + k % 9) x 20 mV with a spike up at frame 1234 and one down at 5678.
    const std::int64_t start = At("2017-07-27 21:00:00");
    std::string text;
    for (int k = 0; k < 8000; ++k) {
        const std::int64_t time = start + k * kS / 4 + (k >= 4000 ? 360 * kS : 0);
        const int volt = k == 1234 ? 250 : k == 5678 ? 1 : 20 + k % 9;
        text += FrameBlock(UtcText(time),
                           BeaconFrame(0, static_cast<std::uint8_t>(volt),
                                       static_cast<std::int16_t>((k * 37) % 2000 - 1000)));
    }
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("dense.txt", text)}));
    Action("MenuViewPlots")->trigger();
    PlotsWindow* plots = window_->Plots();
    plots->resize(1100, 620);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plots));
    // The volts last, so that no other line is drawn over them.
    ASSERT_EQ(plots->ShowFields({"adcs_quart_3", "eps_temp", "eps_bat_volt"}),
              std::vector<std::string>());
    plots->Plot()->legend->setVisible(false);
    const std::vector<PlotSample> samples = plots->Series()[2]->Samples();
    ASSERT_EQ(samples.size(), 8000u);
    ExpectSamplesInked(plots, samples);

    // A wider plot has other pixel columns, and is reduced for them.
    auto* splitter = plots->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    QList<int> sizes = splitter->sizes();
    ASSERT_EQ(sizes.size(), 2);
    const int width = plots->Plot()->width();
    plots->resize(plots->width() + 150, plots->height());
    splitter->setSizes({sizes[0], sizes[1] + 150});
    ASSERT_TRUE(QTest::qWaitFor([&] { return plots->Plot()->width() > width; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ExpectSamplesInked(plots, samples);
}

// A click on a sample of a table the navigator does not step through selects that field first,
// as a click on its option button would: in the ADCS program, an orbit field.
class PlotsAdcsTest : public WindowFixture {
  protected:
    AdcsProfile profile_;
};

TEST_F(PlotsAdcsTest, ClickOnAnOrbitSampleSelectsItsFieldAndMovesTheNavigator) {
    Start(profile_);
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += FrameBlock(RxTime(0, i), AdcsFrame(static_cast<std::int16_t>(i), 0));
        if (i % 3 == 0) {
            text += FrameBlock(RxTime(0, i), OrbitFrame(static_cast<std::uint8_t>(1 + i / 3)));
        }
    }
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("adcs.txt", text)}));
    ASSERT_NE(viewer_->selectedSlot, 102);
    Action("MenuViewPlots")->trigger();
    PlotsWindow* plots = window_->Plots();
    plots->resize(1100, 620);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plots));
    ASSERT_TRUE(plots->ShowField("day"));
    const PlotSample sample = plots->Series()[0]->Sample(6);  // the orbit frame of day 7
    ASSERT_EQ(sample.value, 7);
    QTest::mouseClick(plots->Plot(), Qt::LeftButton, {}, plots->PixelOf(0, sample.time, 7));
    EXPECT_EQ(viewer_->selectedSlot, 102);
    EXPECT_EQ(viewer_->State().navigator.position, 7);
}

// The first time the window opens beside the main window, on the side with room for it.
TEST(PlotsPlaceTest, BesideTheMainWindowWhereTheScreenAllows) {
    const QRect screen(0, 0, 1920, 1200);
    const QSize wanted(1100, 640);
    const struct {
        QRect owner;
        QRect place;
    } cases[] = {
        {{0, 0, 1000, 800}, {1000, 0, 920, 640}},        // right of it, narrower than wanted
        {{100, 50, 600, 700}, {700, 50, 1100, 640}},     // right of it, as wide as wanted
        {{1000, 100, 920, 800}, {0, 100, 1000, 640}},    // no room on the right: left of it
        {{300, 700, 1400, 400}, {820, 560, 1100, 640}},  // room on neither side; kept on screen
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlotsWindow::PlaceBeside(c.owner, screen, wanted, 760), c.place) << c.owner.x();
    }
    EXPECT_EQ(PlotsWindow::PlaceBeside({0, 0, 900, 600}, {0, 0, 1280, 720}, {1100, 900}, 760),
              QRect(180, 0, 1100, 720));  // a small screen: over the main window's right part
}

TEST(GroundTrackViewTest, PlainGraticuleWithoutTheEarthImage) {
    qputenv("ORVANTA_EARTH_IMAGE", "no-such-image.jpg");
    const GroundTrackView plain;
    EXPECT_FALSE(plain.ShowsImage());
    qunsetenv("ORVANTA_EARTH_IMAGE");
    const GroundTrackView usual;
    EXPECT_EQ(usual.ShowsImage(), !EarthImagePath().isEmpty());
}

}  // namespace
}  // namespace orvanta::test
