// The furniture of both main windows: names, places, start state, menus, and that the grid
// reads cleanly once a log is loaded (nothing clipped, nothing overlapping).
#include <QtCore/QDir>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "viewer/qt/chart_widget.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

// Layout rectangles are in twips, and dividing each of left, top, width and height by 15 gives
// pixels. The division truncates, so a left edge of 1200 or of 1210 twips both map to pixel 80.
QRect Pixels(const TwipRect& r) {
    return {r.left / 15, r.top / 15, r.width / 15, r.height / 15};
}

class WindowLayoutTest : public WindowFixture {
  protected:
    // Starts the window for the profile and checks the designed empty state. This covers caption,
    // client size, fixed size, missing minimise and maximise buttons, grey fill, each field's
    // three controls, the navigator, the chart frame, status and counter, menus and shortcuts.
    void CheckStartState(const TelemetryProfile& profile) {
        Start(profile);
        const WindowLayout& layout = profile.Layout();
        EXPECT_EQ(window_->windowTitle().toStdString(), layout.caption);
        // The client size also comes from twips; for example, a clientWidth of 10500 gives 700
        // pixels.
        EXPECT_EQ(window_->centralWidget()->size(),
                  QSize(layout.clientWidth / 15, layout.clientHeight / 15));
        // Equal minimum and maximum sizes pin the window to one size, and the message says what a
        // failure means.
        EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "the window is resizable";
        EXPECT_FALSE(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(window_->palette().color(QPalette::Window), Rgb255(240, 240, 240));

        // Each field has three controls named by its slot: Option1_<slot> to choose it,
        // Text1_<slot> for its value and Label2_<slot> for its unit.
        for (const FieldSpec& field : profile.Catalogue()) {
            const QString index = QString::number(field.slot);
            auto* option = Child<QRadioButton>("Option1_" + index);
            auto* value = Child<QLineEdit>("Text1_" + index);
            auto* unit = Child<QLabel>("Label2_" + index);
            // ASSERT leaves the function here if any of the three is missing, since the lines
            // below use all of them.
            ASSERT_TRUE(option && value && unit) << field.slot;
            EXPECT_EQ(option->geometry(), Pixels(field.OptionRect())) << field.slot;
            // Value boxes keep their left edge and may grow to the right; their units follow.
            const QRect designedValue = Pixels(field.ValueRect());
            EXPECT_EQ(value->geometry().topLeft(), designedValue.topLeft()) << field.slot;
            EXPECT_EQ(value->height(), designedValue.height()) << field.slot;
            EXPECT_GE(value->width(), designedValue.width()) << field.slot;
            // Units keep their designed row but may sit further right, following a value box that
            // grew.
            EXPECT_EQ(unit->y(), Pixels(field.UnitRect()).y()) << field.slot;
            EXPECT_GE(unit->x(), Pixels(field.UnitRect()).x()) << field.slot;
            // A field without its own unit rectangle must have its unit start right of the value
            // box's last pixel, so a widened box never covers it.
            if (!field.unitRect) {
                EXPECT_GT(unit->x(), value->geometry().right()) << field.slot;
            }
            // One font per grid row.
            EXPECT_EQ(value->font(), option->font()) << field.slot;
            EXPECT_EQ(unit->font(), option->font()) << field.slot;
            EXPECT_FALSE(option->isChecked()) << field.slot;
            EXPECT_TRUE(value->isReadOnly());
            EXPECT_TRUE(value->text().isEmpty()) << field.slot;
            // Fill reads the palette's Base role, so the value box's background must be the
            // window's own grey.
            EXPECT_EQ(Fill(value), Rgb255(240, 240, 240)) << field.slot;
            // A field with an empty catalogue caption has its radio button text left unchecked.
            if (!field.caption.empty()) {
                EXPECT_EQ(option->text().toStdString(), field.caption);
            }
        }

        auto* scroll = Child<QScrollBar>("HScroll1");
        EXPECT_EQ(scroll->geometry(), Pixels(layout.navigator));
        // The navigator starts at record 1, disabled until a log is loaded. With tracking off,
        // dragging changes the value only on release.
        EXPECT_EQ(scroll->minimum(), 1);
        EXPECT_EQ(scroll->value(), 1);
        EXPECT_FALSE(scroll->isEnabled());
        EXPECT_FALSE(scroll->hasTracking());

        auto* frame = Child<QGroupBox>("Frame1");
        EXPECT_EQ(frame->geometry(), Pixels(layout.fieldFrame));
        EXPECT_TRUE(frame->title().isEmpty());
        EXPECT_TRUE(frame->font().bold());
        auto* chart = Child<QWidget>("MSChart1");
        EXPECT_EQ(chart->parentWidget(), frame);
        // The chart's place inside Frame1 is a fixed pixel rectangle, not taken from the profile's
        // layout.
        EXPECT_EQ(chart->geometry(), QRect(8, 16, 673, 289));
        EXPECT_EQ(chart->toolTip(), "graphical value");
        auto* check = Child<QCheckBox>("Check1");
        EXPECT_EQ(check->parentWidget(), frame);
        EXPECT_EQ(check->text(), "B");
        EXPECT_TRUE(check->isChecked());

        auto* status = Child<QLineEdit>("Text4");
        auto* counter = Child<QLineEdit>("Text2");
        EXPECT_TRUE(status->isReadOnly() && !status->hasFrame() && status->text().isEmpty());
        EXPECT_TRUE(counter->isReadOnly() && !counter->hasFrame() && counter->text().isEmpty());
        // Status text is drawn in mid grey, while its box is frameless and read-only.
        EXPECT_EQ(status->palette().color(QPalette::Text), Rgb255(128, 128, 128));
        EXPECT_TRUE(counter->alignment() & Qt::AlignRight);
        EXPECT_EQ(Child<QPushButton>("Command1")->text(), "S");
        EXPECT_EQ(Child<QPushButton>("Command1")->geometry(), Pixels(layout.screenshotButton));
        EXPECT_FALSE(Child<QProgressBar>("LoadProgress")->isVisible());
        EXPECT_TRUE(Child<QLabel>("Label7")->text().isEmpty());
        // Both the object name and the text of the receive-time caption come from the profile's
        // layout.
        EXPECT_EQ(Child<QLabel>(QString::fromStdString(layout.rxTimeCaption.objectName))
                      ->text()
                      .toStdString(),
                  layout.rxTimeCaption.text);

        // Menus: File (Open, Exit), TLM File (Write CSV File, Write TLM File), Info, and
        // behind them View (Plots..., Go to record...).
        const QList<QAction*> titles = window_->menuBar()->actions();
        // There are exactly four titles. The fourth is View, which holds exactly two actions,
        // compared by identity with the named actions.
        ASSERT_EQ(titles.size(), 4);
        EXPECT_EQ(titles[3]->text(), "View");
        ASSERT_NE(titles[3]->menu(), nullptr);
        ASSERT_EQ(titles[3]->menu()->actions().size(), 2);
        EXPECT_EQ(titles[3]->menu()->actions()[0], Action("MenuViewPlots"));
        EXPECT_EQ(titles[3]->menu()->actions()[0]->text(), "Plots...");
        EXPECT_EQ(titles[3]->menu()->actions()[1], Action("MenuViewGoTo"));
        EXPECT_EQ(titles[3]->menu()->actions()[1]->text(), "Go to record...");
        EXPECT_EQ(titles[0]->text(), "File");
        EXPECT_EQ(titles[1]->text(), "TLM File");
        EXPECT_EQ(titles[2]->text(), "Info");
        EXPECT_EQ(titles[2]->objectName(), "MnuInfo");
        // Info has no submenu, so its title action itself is what gets triggered, as the last test
        // does twice.
        EXPECT_EQ(titles[2]->menu(), nullptr) << "Info acts on a click of its title";
        auto* file = Child<QMenu>("MnuFile");
        auto* settings = Child<QMenu>("MnuSettings");
        ASSERT_TRUE(file && settings);
#ifdef ORVANTA_HAVE_SHARING
        // With the network part, Share frames comes before Exit (unchecked: off).
        ASSERT_EQ(file->actions().size(), 5);
        // With sharing built in, File holds five actions; Share frames is the fourth and starts
        // unchecked.
        EXPECT_EQ(file->actions()[3], Action("MenuShareFrames"));
        EXPECT_EQ(file->actions()[3]->text(), "Share frames");
        EXPECT_FALSE(file->actions()[3]->isChecked());
#else
        // Without sharing, Open, Follow..., Connect to KISS server... and Exit make four.
        ASSERT_EQ(file->actions().size(), 4);
#endif
        EXPECT_EQ(file->actions()[0], Action("MenuFileOpen"));
        EXPECT_EQ(file->actions()[0]->text(), "Open");
        EXPECT_EQ(file->actions()[1], Action("MenuFileFollow"));
        EXPECT_EQ(file->actions()[1]->text(), "Follow...");
        EXPECT_EQ(file->actions()[2], Action("MenuFileKiss"));
        EXPECT_EQ(file->actions()[2]->text(), "Connect to KISS server...");
        // Exit is checked as the last action, which holds for both menu lengths.
        EXPECT_EQ(file->actions().back(), Action("MenuFileExit"));
        EXPECT_EQ(file->actions().back()->text(), "Exit");
        ASSERT_EQ(settings->actions().size(), 2);
        EXPECT_EQ(settings->actions()[0], Action("WriteCSVFile"));
        EXPECT_EQ(settings->actions()[0]->text(), "Write CSV File");
        EXPECT_EQ(settings->actions()[1], Action("WriteTLMFile"));
        EXPECT_EQ(settings->actions()[1]->text(), "Write TLM File");
        // Only these six actions carry shortcuts; every other action in the window must have an
        // empty key sequence.
        const std::map<QString, QKeySequence> shortcuts = {
            {"MenuFileOpen", QKeySequence("Ctrl+O")}, {"MenuFileExit", QKeySequence("Ctrl+Q")},
            {"WriteCSVFile", QKeySequence("Ctrl+S")}, {"WriteTLMFile", QKeySequence("Ctrl+T")},
            {"MnuInfo", QKeySequence("F1")},          {"MenuViewGoTo", QKeySequence("Ctrl+G")}};
        for (QAction* action : window_->findChildren<QAction*>()) {
            const auto shortcut = shortcuts.find(action->objectName());
            EXPECT_EQ(action->shortcut(),
                      shortcut == shortcuts.end() ? QKeySequence() : shortcut->second)
                << action->text().toStdString();
            // No action text may contain '&', so no text defines a mnemonic.
            EXPECT_FALSE(action->text().contains('&')) << action->text().toStdString();
        }
    }

    // Every control inside the visible client area shows its whole text, and no text or
    // control covers another. The grid's rows stand closer than its boxes are high, so
    // texts are compared by the band they are drawn in, not by their controls' rectangles.
    void CheckReadable() {
        // Only direct children of the central widget that are visible and wholly inside the client
        // rectangle are checked. Line1 is skipped here and never enters the overlap test.
        const QRect client = window_->centralWidget()->rect();
        std::vector<QWidget*> shown;
        for (QWidget* child : window_->centralWidget()->findChildren<QWidget*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible() || !client.contains(child->geometry()) ||
                child->objectName() == "Line1") {
                continue;
            }
            shown.push_back(child);
            const std::string name = child->objectName().toStdString();
            const QFontMetrics metrics(child->font());
            // Any checked control with a font below 6 points fails.
            EXPECT_GE(child->font().pointSizeF(), 6.0) << name;
            if (auto* option = qobject_cast<QRadioButton*>(child)) {
                // A radio button's size hint covers both its indicator and its text, so a hint
                // wider than the button means the text is cut.
                EXPECT_LE(option->sizeHint().width(), option->width())
                    << name << " clips " << option->text().toStdString() << " at "
                    << option->font().pointSizeF() << "pt, text "
                    << QFontMetrics(option->font()).horizontalAdvance(option->text());
                EXPECT_LE(metrics.height(), option->height()) << name;
            } else if (auto* label = qobject_cast<QLabel*>(child)) {
                EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width())
                    << name << " clips " << label->text().toStdString();
                EXPECT_LE(metrics.height(), label->height()) << name;
            } else if (auto* box = qobject_cast<QLineEdit*>(child)) {
                // The text area lies inside a 2-pixel frame and a 2-pixel margin.
                const int room = box->width() - (box->hasFrame() ? 8 : 4);
                // A framed box loses 8 pixels to frame and margin, an unframed one 4. For example,
                // a framed 60-pixel box leaves 52 pixels for its text.
                EXPECT_LE(metrics.horizontalAdvance(box->text()), room)
                    << name << " clips " << box->text().toStdString();
                EXPECT_LE(metrics.height(), box->height()) << name;
            }
        }
        // Every pair of shown controls is compared once (j > i) by Ink rather than by geometry.
        // Rows whose boxes overlap but whose text bands do not still pass.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(Ink(shown[i]).intersects(Ink(shown[j])))
                    << shown[i]->objectName().toStdString() << " overlaps "
                    << shown[j]->objectName().toStdString();
            }
        }
        // Check1's parent is Frame1, not the central widget, so it is checked separately against
        // its parent's rectangle.
        auto* check = Child<QCheckBox>("Check1");
        EXPECT_LE(check->sizeHint().width(), check->width()) << "Check1 clips its caption";
        EXPECT_TRUE(check->parentWidget()->rect().contains(check->geometry()));
        // Check1 sits in the chart's bottom right corner, which the time labels leave free.
        auto* chart = Child<ChartWidget>("MSChart1");
        ASSERT_NE(chart, nullptr);
        // The loop below proves nothing without time labels, so at least one must be visible.
        EXPECT_FALSE(chart->VisibleTimeLabels().isEmpty());
        // Translating by the chart's position moves each label from chart coordinates into
        // Frame1's, where Check1's geometry lies.
        for (const QRectF& label : chart->TimeLabelRects()) {
            EXPECT_FALSE(label.translated(chart->pos()).intersects(check->geometry()))
                << "a time label runs under Check1";
        }
    }

    // Where a control draws: the text band of a text control, else the whole control.
    static QRect Ink(const QWidget* widget) {
        // The band is one line height centred vertically in the control. A control 21 pixels high
        // at top 100 with a 13-pixel line gives a band starting at y = 104, 13 pixels high.
        const QRect g = widget->geometry();
        const QFontMetrics metrics(widget->font());
        const auto band = [&](int width) {
            return QRect(g.left(), g.top() + (g.height() - metrics.height()) / 2, width,
                         metrics.height());
        };
        if (const auto* option = qobject_cast<const QRadioButton*>(widget)) {
            // A radio button's ink runs as far as its size hint, capped at its width.
            return band(std::min(g.width(), option->sizeHint().width()));
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // A label's ink runs only as far as its text, so a short text in a wide label leaves
            // room for a neighbour.
            return band(std::min(g.width(), metrics.horizontalAdvance(label->text())));
        }
        if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
            // A line edit counts its full width.
            return band(g.width());
        }
        // Any other control counts its whole rectangle.
        return g;
    }

    // Writes the window's picture where ORVANTA_WINDOW_SHOTS names a directory.
    void Shoot(const QString& name) {
        // The grab and its size check run every time. The image is saved only when
        // ORVANTA_WINDOW_SHOTS is set, and a failed save fails the test.
        const QImage image = window_->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The image is in device pixels, so a device pixel ratio of 2 makes it twice the window's
        // size.
        EXPECT_EQ(image.size(), window_->size() * window_->devicePixelRatio());
        const QString dir = qEnvironmentVariable("ORVANTA_WINDOW_SHOTS");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(image.save(QDir(dir).filePath(name)));
        }
    }
};

TEST_F(WindowLayoutTest, BeaconWindowStartsEmptyWithItsFurniture) {
    BeaconProfile profile;
    CheckStartState(profile);
    // Each lamp's shape has its designed rectangle and a light-grey fill, and its caption label
    // carries the designed text.
    for (const LampLayout& lamp : profile.Layout().lamps) {
        auto* shape = Child<QWidget>(QString::fromStdString(lamp.shapeName));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->geometry(), Pixels(lamp.rect));
        EXPECT_EQ(shape->palette().color(QPalette::Window), Rgb255(192, 192, 192));
        EXPECT_EQ(
            Child<QLabel>(QString::fromStdString(lamp.caption.objectName))->text().toStdString(),
            lamp.caption.text);
    }
    // Line1 must exist even though CheckReadable leaves it out.
    EXPECT_NE(Child<QWidget>("Line1"), nullptr);
    // Placeholder cells beyond the window exist and keep their design caption.
    EXPECT_EQ(Child<QRadioButton>("Option1_57")->text(), "Option1");
    EXPECT_EQ(Child<QRadioButton>("Option1_26")->text(), "Option1");
}

// The grabbed picture: the chart's frame and the "B" box show the window's own grey, which
// the screenshot treats as transparent, and each lamp caption's ink is level with its lamp.
TEST_F(WindowLayoutTest, FrameCheckBoxAndLampCaptionsLookAsDesigned) {
    BeaconProfile profile;
    Start(profile);
    QTest::mouseClick(Child<QRadioButton>("Option1_7"), Qt::LeftButton);  // gives Frame1 a caption
    // The click on Option1_7 must have given Frame1 a caption, or the caption-ink count below
    // would mean nothing.
    ASSERT_FALSE(Child<QGroupBox>("Frame1")->title().isEmpty());
    const QImage image = window_->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The checks below use widget coordinates as image coordinates, which matches only at a ratio
    // of 1.
    ASSERT_EQ(window_->devicePixelRatio(), 1.0);
    const std::string grey = Rgb255(240, 240, 240).name().toStdString();
    // Returns the grabbed colour at a point in a widget's coordinates, as a "#rrggbb" name that
    // compares against grey.
    const auto at = [&](const QWidget* widget, QPoint point) {
        return image.pixelColor(widget->mapTo(window_.get(), point)).name().toStdString();
    };

    // Frame1's interior: the strips between its border and the chart, on all four sides.
    auto* frame = Child<QGroupBox>("Frame1");
    auto* chart = Child<ChartWidget>("MSChart1");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(chart, nullptr);
    const QRect c = chart->geometry();
    const int middleX = c.center().x(), middleY = c.center().y();
    // Points 2 or 3 pixels outside the chart on each side, plus the bottom-left corner, all lie in
    // Frame1's interior.
    for (const QPoint point : {QPoint(c.left() - 3, middleY), QPoint(c.right() + 3, middleY),
                               QPoint(middleX, c.top() - 2), QPoint(middleX, c.bottom() + 3),
                               QPoint(c.left() - 3, c.bottom() + 3)}) {
        EXPECT_EQ(at(frame, point), grey) << "Frame1 at " << point.x() << "," << point.y();
    }

    // The caption on the frame's top edge stays readable.
    int captionInk = 0;
    // Counts pixels with lightness below 128 above the chart, from the frame's left edge to 80
    // pixels past the chart's left edge. At least 40 of them means the caption's text is drawn
    // there.
    for (int y = 0; y < c.top(); ++y) {
        for (int x = 0; x < c.left() + 80; ++x) {
            captionInk +=
                QColor(image.pixel(frame->mapTo(window_.get(), QPoint(x, y)))).lightness() < 128;
        }
    }
    EXPECT_GE(captionInk, 40) << "Frame1's caption is covered";

    // Check1: every pixel of its box outside the indicator and the caption's ink.
    auto* check = Child<QCheckBox>("Check1");
    ASSERT_NE(check, nullptr);
    // Check1's four corner pixels lie outside its indicator and caption.
    for (const QPoint point :
         {QPoint(check->width() - 1, 0), QPoint(check->width() - 1, check->height() - 1),
          QPoint(0, 0), QPoint(0, check->height() - 1)}) {
        EXPECT_EQ(at(check, point), grey) << "Check1 at " << point.x() << "," << point.y();
    }

    // Lamp captions: the dark pixels left of each lamp, on its rows and a few beyond.
    for (const LampLayout& lamp : profile.Layout().lamps) {
        SCOPED_TRACE(lamp.caption.objectName);
        auto* shape = Child<QWidget>(QString::fromStdString(lamp.shapeName));
        auto* caption = Child<QLabel>(QString::fromStdString(lamp.caption.objectName));
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(caption, nullptr);
        const QRect lampRect = shape->geometry();
        int top = -1, bottom = -1;
        // Scans rows from 8 above to 8 below the lamp. On each row it looks for a dark pixel
        // between the caption's left edge and one pixel left of the lamp, keeping the first and
        // last such rows.
        for (int y = lampRect.top() - 8; y <= lampRect.bottom() + 8; ++y) {
            for (int x = caption->x(); x < lampRect.left() - 1; ++x) {
                if (QColor(image.pixel(shape->parentWidget()->mapTo(window_.get(), QPoint(x, y))))
                        .lightness() < 128) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    // One dark pixel marks the row, and break moves on to the next row.
                    break;
                }
            }
        }
        ASSERT_GE(top, 0) << "no caption ink beside the lamp";
        const double inkCentre = (top + bottom) / 2.0;
        // Taking (height - 1) / 2 matches how the ink centre averages its first and last rows. A
        // lamp at top 200 and 13 high has centre 206; ink on rows 201 to 211 also gives 206, a
        // pass.
        const double lampCentre = lampRect.top() + (lampRect.height() - 1) / 2.0;
        EXPECT_LE(std::abs(inkCentre - lampCentre), 1.0)
            << "ink rows " << top << "-" << bottom << ", lamp rows " << lampRect.top() << "-"
            << lampRect.bottom();
    }
}

// In the ADCS window captions come from its catalogue, no Shape1 exists, and Label2_100 holds a
// single space.
TEST_F(WindowLayoutTest, AdcsWindowStartsEmptyWithItsFurniture) {
    AdcsProfile profile;
    CheckStartState(profile);
    EXPECT_EQ(Child<QRadioButton>("Option1_15")->text(), "Mag ADIS16448 Y");
    EXPECT_EQ(Child<QRadioButton>("Option1_114")->text(), "OEV theta");
    EXPECT_EQ(window_->findChild<QWidget*>("Shape1"), nullptr) << "no lamps in the ADCS window";
    EXPECT_EQ(Child<QLabel>("Label2_100")->text(), " ");
}

// The bundled samples carry receiver text after the time on every timestamp line.
TEST_F(WindowLayoutTest, BundledSamplesReadCleanly) {
    // Each entry pairs a profile with its bundled sample, the label showing the receive time, and
    // the picture's file name.
    const struct {
        std::unique_ptr<TelemetryProfile> profile;
        const char* sample;
        const char* rxTimeLabel;
        const char* shot;
    } programs[] = {
        {std::make_unique<BeaconProfile>(), "beacon_pass.txt", "Label5", "beacon_sample.png"},
        {std::make_unique<AdcsProfile>(), "adcs_pass.txt", "Label3", "adcs_sample.png"},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.sample);
        // Destroys the previous program's window before Start makes the next one; on the first
        // pass window_ is still empty.
        window_.reset();
        Start(*program.profile);
        const std::string sample = std::string(ORVANTA_SOURCE_DIR) + "/samples/" + program.sample;
        ASSERT_TRUE(OpenAndWait(std::vector<std::string>{sample}));
        // The counter must no longer read "#1 / 0" once the sample is in.
        ASSERT_NE(Child<QLineEdit>("Text2")->text(), "#1 / 0");
        // Moves to record 40 before the checks; a value past the last record is clamped to the
        // scroll bar's maximum.
        Child<QScrollBar>("HScroll1")->setValue(40);
        CheckReadable();
        // The label shows at least the date and the time; the whole line is its tool tip.
        auto* rxTime = Child<QLabel>(program.rxTimeLabel);
        const QString line = QString::fromStdString(viewer_->State().rxTimeText).trimmed();
        // Nineteen characters is the length of a date and time such as "YYYY-MM-DD HH:MM:SS",
        // which the label must begin with.
        ASSERT_GE(line.size(), 19);
        EXPECT_TRUE(rxTime->text().startsWith(line.left(19))) << rxTime->text().toStdString();
        // Only a label that shows less than the whole line must carry the line as its tool tip.
        if (rxTime->text() != line) {
            EXPECT_EQ(rxTime->toolTip(), line);
        }
        Shoot(program.shot);
    }
}

// The longest texts every field can produce show whole at their grid row's font, with the
// whole text as tool tip as well.
TEST_F(WindowLayoutTest, WidestValuesShowEveryDigit) {
    // Each log is built from edge frames; the ADCS log adds an orbit frame with the same receive
    // time as its first frame.
    const struct {
        std::unique_ptr<TelemetryProfile> profile;
        std::string log;
    } programs[] = {
        {std::make_unique<BeaconProfile>(), FrameBlock(RxTime(0, 1), BeaconEdgeFrame(true)) +
                                                FrameBlock(RxTime(0, 2), BeaconEdgeFrame(false))},
        {std::make_unique<AdcsProfile>(), FrameBlock(RxTime(0, 1), AdcsEdgeFrame(true)) +
                                              FrameBlock(RxTime(0, 1), OrbitEdgeFrame()) +
                                              FrameBlock(RxTime(0, 2), AdcsEdgeFrame(false))},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.profile->ProgramName());
        window_.reset();
        Start(*program.profile);
        ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("edges.txt", program.log)}));
        const QRect client = window_->centralWidget()->rect();
        // Keeps the longest text per slot over both positions, so a field whose widest text
        // appears in only one record still reaches it.
        std::map<int, qsizetype> longest;  // by slot, over both records
        for (const int position : {1, 2}) {
            Child<QScrollBar>("HScroll1")->setValue(position);
            for (const FieldSpec& field : program.profile->Catalogue()) {
                auto* box = Child<QLineEdit>("Text1_" + QString::number(field.slot));
                auto* option = Child<QRadioButton>("Option1_" + QString::number(field.slot));
                ASSERT_TRUE(box && option);
                // Every box has its text as tool tip, including boxes outside the client area.
                EXPECT_EQ(box->toolTip(), box->text()) << field.slot;
                // Boxes beyond the client area are left out of the width and longest-text checks.
                if (!client.contains(box->geometry())) {
                    continue;
                }
                EXPECT_EQ(box->font(), option->font()) << field.slot;
                // Uses the same 8-pixel allowance for frame and margin as CheckReadable.
                EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()),
                          box->width() - 8)
                    << field.slot << " clips " << box->text().toStdString();
                longest[field.slot] = std::max(longest[field.slot], box->text().size());
            }
        }
        // The records held every field's longest text.
        for (const FieldSpec& field : program.profile->Catalogue()) {
            // Fields never shown have no entry and are skipped; count avoids operator[] creating a
            // zero entry for them.
            if (longest.count(field.slot) != 0) {
                // For each shown field, the longest text seen must match the length of
                // WidestValueText, so the edge frames reach every field's widest case.
                EXPECT_EQ(longest[field.slot],
                          static_cast<qsizetype>(field.WidestValueText().size()))
                    << field.slot;
            }
        }
        CheckReadable();
        // Every grid row has one font size.
        std::map<int, double> rowPoints;
        for (const FieldSpec& field : program.profile->Catalogue()) {
            const double points =
                Child<QLineEdit>("Text1_" + QString::number(field.slot))->font().pointSizeF();
            // try_emplace stores the first size met for a row, keyed by y, and leaves it in place.
            // Each later field on that row is compared with it.
            EXPECT_EQ(rowPoints.try_emplace(field.y, points).first->second, points) << field.slot;
        }
    }
}

TEST_F(WindowLayoutTest, BeaconWorkedWidestValuesReadWhole) {
    BeaconProfile profile;
    Start(profile);
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{
        Log("edges.txt", FrameBlock(RxTime(0, 1), BeaconEdgeFrame(true)))}));
    auto* counter = Child<QLineEdit>("Text1_5");  // COM N TC
    auto* mode = Child<QLineEdit>("Text1_19");    // ADCS Mode
    // The largest 32-bit unsigned value must show all ten digits.
    EXPECT_EQ(counter->text(), "4294967295");
    EXPECT_EQ(mode->text(), "0xFFFFFFF6");
    EXPECT_DOUBLE_EQ(counter->font().pointSizeF(), 8.25);
    EXPECT_DOUBLE_EQ(mode->font().pointSizeF(), 8.25);
    for (QLineEdit* box : {counter, mode}) {
        // Both texts must fit in the box less its 8 pixels of frame and margin.
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()), box->width() - 8);
        EXPECT_EQ(box->toolTip(), box->text());
    }
}

// A dark desktop palette changes nothing that the main window shows: its fills and texts keep
// their designed colours over a loaded log, the menu bar and the counter included.
// Fusion as a dark desktop theme makes it: its standard palette is the desktop's dark one.
class DarkDesktopStyle final : public QProxyStyle {
  public:
    // Builds on Fusion and changes only the palette it offers as standard.
    explicit DarkDesktopStyle(const QPalette& dark)
        : QProxyStyle(QStringLiteral("Fusion")), dark_(dark) {}
    // Returning the dark palette here makes installing the style bring it in, as a dark desktop
    // theme would.
    QPalette standardPalette() const override { return dark_; }

  private:
    QPalette dark_;
};

TEST_F(WindowLayoutTest, DarkPaletteLeavesTheWindowAsDesigned) {
    // Sets Fusion first so that the palette read next is Fusion's standard one.
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QPalette standard = QApplication::palette();
    // This constructor derives the other roles from a button colour and a window colour; the roles
    // set below darken the base and whiten the texts.
    QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));

    std::string beaconLog;
    std::string adcsLog;
    // Each log gets three records. The beacon frames vary with k, so k = 2 gives 102 and 8192.
    for (int k = 1; k <= 3; ++k) {
        beaconLog += FrameBlock(RxTime(0, k), BeaconFrame(0xA5, static_cast<std::uint8_t>(100 + k),
                                                          static_cast<std::int16_t>(4096 * k)));
        adcsLog += FrameBlock(RxTime(0, k), AdcsFrame(static_cast<std::int16_t>(k), 7));
    }
    const BeaconProfile beacon;
    const AdcsProfile adcs;
    // Each profile is loaded twice: first under plain Fusion with the standard palette, then under
    // the dark style and palette.
    for (const auto& [profile, log] :
         {std::pair<const TelemetryProfile*, std::string>{&beacon, beaconLog}, {&adcs, adcsLog}}) {
        const std::string name(profile->ProgramName());
        SCOPED_TRACE(name);
        QImage shots[2];
        for (int i = 0; i < 2; ++i) {
            if (i == 0) {
                QApplication::setStyle(QStringLiteral("Fusion"));
            } else {
                // QApplication takes ownership of a style passed by pointer.
                QApplication::setStyle(new DarkDesktopStyle(dark));
            }
            // The palette is set after the style, because setStyle can replace the application
            // palette.
            QApplication::setPalette(i == 0 ? standard : dark);
            Start(*profile);
            ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log(name + ".txt", log)}));
            shots[i] = window_->grab().toImage();
            // Destroys the window so the next pass's Start builds a fresh one under the new style.
            window_.reset();
        }
        // Restores the style and palette so later tests run under the standard look.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(standard);
        // The two pictures must match pixel for pixel.
        EXPECT_TRUE(shots[0] == shots[1]) << "the dark palette shows through";
        const QString dir = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            shots[1].save(QDir(dir).filePath(QString::fromStdString(name) + "_dark_palette.png"));
        }
    }
}

TEST_F(WindowLayoutTest, InfoShowsOneAboutWindowBesideTheMainWindow) {
    BeaconProfile profile;
    Start(profile);
    // Triggering Info twice must still leave just one child window named "Info".
    Action("MnuInfo")->trigger();
    Action("MnuInfo")->trigger();
    const QList<QWidget*> about = window_->findChildren<QWidget*>("Info");
    ASSERT_EQ(about.size(), 1);
    EXPECT_TRUE(about[0]->isVisible());
    EXPECT_TRUE(about[0]->isWindow());
    // The About window is not modal, so the main window keeps taking input, as the click below
    // shows.
    EXPECT_FALSE(about[0]->isModal());
    // The main window still answers.
    QTest::mouseClick(Child<QRadioButton>("Option1_7"), Qt::LeftButton);
    // Clicking Option1_7 selects slot 7 in the viewer.
    EXPECT_EQ(viewer_->selectedSlot, 7);
}

}  // namespace
}  // namespace orvanta::test
