// Record navigator, field selection and chart model, driven through the real widgets.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <optional>
#include <utility>

#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

// Fill of the selected field's value box.
const QColor kYellow = Rgb255(255, 255, 192);
// Fill of every value box that is not selected.
const QColor kWhiteFill = Rgb255(255, 255, 255);
// The lamps are compared through their palette's Window colour, so these must match exactly.
const QColor kGreen = Rgb255(0, 255, 0);
const QColor kRed = Rgb255(255, 0, 0);

// Clicks 3 px from the right end or 2 px from the left end, halfway up, which lands on the arrow
// buttons. Each click steps one record, and a click past either end leaves the record where it is.
void ClickArrow(QScrollBar* bar, bool right) {
    const QPoint at(right ? bar->width() - 3 : 2, bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
}

// Six beacon records: payload modes A5, F0, 00, ...; battery 101.. x 20 mV; quaternion #3
// 0.25, 0.5, ... 1.5.
class BeaconNavigationTest : public WindowFixture {
  protected:
    // Record k (1 to 6) is received at RxTime(0, k), with mode modes[k - 1], battery 100 + k and
    // 4096 * k. Record 1 thus shows battery 101 × 20 = 2020 in Box(7), and record 6 shows 2120 in
    // the chart.
    void SetUp() override {
        Start(profile_);
        std::string text;
        // Box(0) shows these bytes in hex. The lamps differ per record, for example green, red,
        // green, red for record 1 and all green for record 2.
        const std::uint8_t modes[] = {0xA5, 0xF0, 0x00, 0x80, 0x10, 0x60};
        for (int k = 1; k <= 6; ++k) {
            text += FrameBlock(RxTime(0, k),
                               BeaconFrame(modes[k - 1], static_cast<std::uint8_t>(100 + k),
                                           static_cast<std::int16_t>(4096 * k)));
        }
        ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("beacon.txt", text)}));
    }

    // Value box and option button share a slot number in their object names, Text1_N and
    // Option1_N.
    QLineEdit* Box(int slot) { return Child<QLineEdit>("Text1_" + QString::number(slot)); }
    QRadioButton* Option(int slot) {
        return Child<QRadioButton>("Option1_" + QString::number(slot));
    }
    // The counter reads "#shown / count", for example "#2 / 6".
    QString Counter() { return Child<QLineEdit>("Text2")->text(); }
    // The four lamps, Shape1 to Shape4, in that order.
    std::vector<QColor> Lamps() {
        std::vector<QColor> colors;
        for (const char* name : {"Shape1", "Shape2", "Shape3", "Shape4"}) {
            colors.push_back(Child<QWidget>(name)->palette().color(QPalette::Window));
        }
        return colors;
    }
    // The viewer's chart model, as the window last built it.
    const ChartModel& Chart() { return viewer_->State().chart; }

    BeaconProfile profile_;
};

TEST_F(BeaconNavigationTest, LoadShowsTheFirstRecordWithTheDefaultField) {
    EXPECT_EQ(Counter(), "#1 / 6");
    EXPECT_EQ(Box(0)->text(), "0xA5");
    EXPECT_EQ(Box(7)->text(), "2020");
    EXPECT_EQ(Box(15)->text(), "0.250");
    // On load, slot 15 is the selected field: its option is checked, its box is yellow, and the
    // chart and frame title follow it.
    EXPECT_TRUE(Option(15)->isChecked());
    EXPECT_EQ(Fill(Box(15)), kYellow);
    for (int slot : {0, 7, 14, 16, 37}) {
        EXPECT_EQ(Fill(Box(slot)), kWhiteFill) << slot;
    }
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "ADCS Quart #3");
    EXPECT_EQ(Child<QLabel>("Label7")->text(), "Beacon Telemetry");
    EXPECT_EQ(Child<QLabel>("Label5")->text(), "2017-07-27 21:00:01");
    EXPECT_EQ(Child<QLabel>("Label3")->text(), "2017-07-27 00:00:00");
    EXPECT_EQ(Lamps(), (std::vector<QColor>{kGreen, kRed, kGreen, kRed}));

    auto* scroll = Child<QScrollBar>("HScroll1");
    EXPECT_TRUE(scroll->isEnabled());
    // The navigator is 1-based: value 1 is record #1, and the maximum equals the record count, 6.
    EXPECT_EQ(scroll->maximum(), 6);

    // One chart row per record. Labels are the receive times as HH:MM:SS.
    ASSERT_EQ(Chart().RowCount(), 6U);
    EXPECT_EQ(Chart().DataText(0), "0.25");
    EXPECT_EQ(Chart().DataText(5), "1.5");
    EXPECT_EQ(Chart().labels[0].View(), "21:00:01");
    EXPECT_EQ(Chart().labels[5].View(), "21:00:06");
    EXPECT_TRUE(Chart().autoScale);
    EXPECT_EQ(Chart().style, ChartStyle::Bars);
}

TEST_F(BeaconNavigationTest, NavigatorShowsFinishedMovesOnlyAndKeepsToItsRange) {
    auto* scroll = Child<QScrollBar>("HScroll1");
    ClickArrow(scroll, true);
    EXPECT_EQ(Counter(), "#2 / 6");
    EXPECT_EQ(Box(0)->text(), "0xF0");
    EXPECT_EQ(Box(15)->text(), "0.500");
    EXPECT_EQ(Lamps(), (std::vector<QColor>{kGreen, kGreen, kGreen, kGreen}));

    // Dragging the thumb shows nothing until it is let go.
    scroll->setSliderDown(true);
    scroll->setSliderPosition(5);
    EXPECT_EQ(Counter(), "#2 / 6");
    EXPECT_EQ(Box(15)->text(), "0.500");
    scroll->setSliderDown(false);
    EXPECT_EQ(Counter(), "#5 / 6");
    EXPECT_EQ(Box(15)->text(), "1.250");

    // An out-of-range value is clamped to the maximum, 6.
    scroll->setValue(99);
    EXPECT_EQ(Counter(), "#6 / 6");
    // At the last record the right arrow stays at #6.
    ClickArrow(scroll, true);
    EXPECT_EQ(Counter(), "#6 / 6");
    ClickArrow(scroll, false);
    EXPECT_EQ(Counter(), "#5 / 6");
    EXPECT_EQ(Lamps(), (std::vector<QColor>{kRed, kRed, kRed, kGreen}));
    // Selecting a field changes neither the counter nor the shown record.
    QTest::mouseClick(Option(7), Qt::LeftButton);
    EXPECT_EQ(Counter(), "#5 / 6");
    EXPECT_EQ(Box(15)->text(), "1.250");
}

TEST_F(BeaconNavigationTest, OptionButtonsSelectHighlightAndChartByMouseAndArrowKeys) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // The revision grows whenever the chart is rebuilt, so comparing against it proves the click
    // rebuilt the chart.
    const std::uint64_t before = Chart().revision;
    QTest::mouseClick(Option(7), Qt::LeftButton);
    EXPECT_TRUE(Option(7)->isChecked());
    EXPECT_FALSE(Option(15)->isChecked());
    EXPECT_EQ(Fill(Box(7)), kYellow);
    EXPECT_EQ(Fill(Box(15)), kWhiteFill);
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "EPS Bat Volt (mV)");
    EXPECT_GT(Chart().revision, before);
    ASSERT_EQ(Chart().RowCount(), 6U);
    EXPECT_EQ(Chart().DataText(0), "2020");
    EXPECT_EQ(Chart().DataText(5), "2120");

    // The mouse click gave the option focus, which the arrow keys need.
    ASSERT_TRUE(Option(7)->hasFocus());
    // Arrow keys follow the buttons' layout: Right goes from 7 to 8, Down from 8 lands on 10, and
    // Left goes back to the 5V current field.
    QTest::keyClick(Option(7), Qt::Key_Right);
    EXPECT_TRUE(Option(8)->isChecked());
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "EPS Bat Curr (mA)");
    EXPECT_EQ(Fill(Box(8)), kYellow);
    EXPECT_EQ(Fill(Box(7)), kWhiteFill);
    QTest::keyClick(Option(8), Qt::Key_Down);
    EXPECT_TRUE(Option(10)->isChecked());
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "EPS 3.3V Curr (mA)");
    QTest::keyClick(Option(10), Qt::Key_Left);
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "EPS 5V Curr (mA)");
    // A field without a unit titles the frame with its caption alone.
    QTest::mouseClick(Option(3), Qt::LeftButton);
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "COM T PA");
}

// The navigator takes the keyboard like a standard scroll bar, reached with Tab or a click.
TEST_F(BeaconNavigationTest, NavigatorMovesTheRecordFromTheKeyboard) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto* scroll = Child<QScrollBar>("HScroll1");
    QTest::mouseClick(Option(7), Qt::LeftButton);
    ASSERT_TRUE(Option(7)->hasFocus());
    // Bounded at 200 tabs, so a focus chain that never reaches the navigator fails at the next
    // assert instead of looping.
    for (int tabs = 0; tabs < 200 && !scroll->hasFocus(); ++tabs) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(scroll->hasFocus()) << "Tab never reaches the navigator";
    // The page step is one record, like the single step: End goes to 6, PageUp to 5, Home to 1,
    // PageDown to 2.
    QTest::keyClick(scroll, Qt::Key_Right);
    EXPECT_EQ(Counter(), "#2 / 6");
    EXPECT_EQ(Box(15)->text(), "0.500");
    EXPECT_TRUE(Option(7)->isChecked()) << "the field selection stays";
    QTest::keyClick(scroll, Qt::Key_End);
    EXPECT_EQ(Counter(), "#6 / 6");
    QTest::keyClick(scroll, Qt::Key_PageUp);
    EXPECT_EQ(Counter(), "#5 / 6");
    QTest::keyClick(scroll, Qt::Key_Left);
    EXPECT_EQ(Counter(), "#4 / 6");
    QTest::keyClick(scroll, Qt::Key_Home);
    EXPECT_EQ(Counter(), "#1 / 6");
    QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_EQ(Counter(), "#2 / 6");

    // After a click on the navigator, End and Right move the record, not the field selection.
    QTest::mouseClick(Option(8), Qt::LeftButton);
    // Clicking the arrow moves the focus to the navigator, so the End and Right below move the
    // record while selectedSlot stays 8.
    ClickArrow(scroll, true);
    EXPECT_EQ(Counter(), "#3 / 6");
    ASSERT_TRUE(scroll->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Counter(), "#6 / 6");
    EXPECT_EQ(viewer_->selectedSlot, 8);
}

// The menu commands answer their shortcuts, which the menus show.
TEST_F(BeaconNavigationTest, ShortcutsRunTheMenuCommands) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    int infos = 0;
    // Counts F1's information box instead of showing it.
    window_->onInfo = [&] { ++infos; };
    // Ctrl+S writes beacon.csv and Ctrl+T writes beacon.tlm next to the opened beacon.txt.
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("beacon.csv"))));
    QTest::keyClick(window_.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("beacon.tlm"))));
    QTest::keyClick(window_.get(), Qt::Key_F1);
    EXPECT_EQ(infos, 1);

    // Ctrl+O opens the dialog in the folder of the log opened last.
    chooser_->answers.push_back(std::nullopt);
    QSignalSpy finished(window_.get(), &MainWindow::BatchFinished);
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    // count() > 0 covers a BatchFinished already emitted before wait() is reached.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    // Two folder requests: SetUp's open, with the working folder, and this Ctrl+O, with the
    // scratch folder of beacon.txt.
    ASSERT_EQ(chooser_->folders.size(), 2U);
    EXPECT_EQ(chooser_->folders[0], "") << "the first time: the working folder";
    EXPECT_EQ(QDir(QString::fromStdString(chooser_->folders[1])), QDir(dir_.path()));

    // exits_ counts Ctrl+Q's request to quit.
    QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exits_, 1);
    const QString shown = Action("MenuFileOpen")->shortcut().toString(QKeySequence::NativeText);
    EXPECT_EQ(shown, "Ctrl+O");
}

TEST_F(BeaconNavigationTest, CheckBoxSwitchesBarsAndLineOverTheSameRows) {
    auto* check = Child<QCheckBox>("Check1");
    // Copied before toggling, so the style switch can be shown to leave the row values unchanged.
    const std::vector<double> rows = Chart().values;
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(Chart().style, ChartStyle::Line);
    // The line style draws with pen width 30; bars go back to width 1.
    EXPECT_EQ(Chart().penWidth, 30.0F);
    EXPECT_EQ(Chart().values, rows);
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(Chart().style, ChartStyle::Bars);
    EXPECT_EQ(Chart().penWidth, 1.0F);
    // The choice survives the next load.
    QTest::mouseClick(check, Qt::LeftButton);
    // The unchecked box and the line style are kept across a fresh load.
    ASSERT_TRUE(OpenAndWait(std::nullopt));
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(Chart().style, ChartStyle::Line);
}

TEST_F(BeaconNavigationTest, PlaceholderButtonBeyondTheLastSlotHighlightsAndChartsNothing) {
    const std::uint64_t revision = Chart().revision;
    // click() rather than a mouse click, since the button lies outside the window.
    Option(57)->click();  // off-window, reached from the keyboard
    EXPECT_EQ(viewer_->selectedSlot, 57);
    // With no field behind slot 57, the frame title falls back to "Option1".
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "Option1");
    for (int slot = 0; slot <= 37; ++slot) {
        EXPECT_EQ(Fill(Box(slot)), kWhiteFill) << slot;
    }
    // The revision is unchanged, so no chart was built for this slot.
    EXPECT_EQ(Chart().revision, revision);
    QTest::mouseClick(Child<QCheckBox>("Check1"), Qt::LeftButton);
    // Toggling Check1 with this slot selected neither rebuilds the chart nor switches its style.
    EXPECT_EQ(Chart().revision, revision) << "no chart for a slot beyond the record";
    EXPECT_EQ(Chart().style, ChartStyle::Bars);
    // The navigator still steps records while the placeholder is selected.
    ClickArrow(Child<QScrollBar>("HScroll1"), true);
    EXPECT_EQ(Counter(), "#2 / 6");
}

TEST_F(BeaconNavigationTest, LogWithoutRecordsRestsTheNavigatorAtOne) {
    // An empty file, a binary one and a text that is no log: the status line says it after
    // the path.
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"empty.txt", ""},
                                     {"image.bin", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11)},
                                     {"noise.txt", "no frames here\n"}}) {
        // Each input replaces the previous log, so the checks after the loop see the last one.
        SCOPED_TRACE(name);
        const std::string path = Log(name, text);
        ASSERT_TRUE(OpenAndWait(std::vector<std::string>{path}));
        auto* status = Child<QLineEdit>("Text4");
        // The tool tip carries the full path; the text need only end with the file's name and the
        // message.
        EXPECT_EQ(status->toolTip().toStdString(),
                  path + ": no frame of a known kind in this capture log");
        EXPECT_TRUE(status->text().endsWith(
            name.c_str() + QString(": no frame of a known kind in this capture log")))
            << status->text().toStdString();
    }
    // With zero records, the navigator is disabled and rests at value 1 with maximum 1. The
    // counter reads "#1 / 0", and the boxes and chart are empty, while the title keeps the default
    // field.
    auto* scroll = Child<QScrollBar>("HScroll1");
    EXPECT_FALSE(scroll->isEnabled());
    EXPECT_EQ(scroll->value(), 1);
    EXPECT_EQ(scroll->maximum(), 1);
    EXPECT_EQ(Counter(), "#1 / 0");
    EXPECT_TRUE(Box(15)->text().isEmpty());
    EXPECT_TRUE(Box(0)->text().isEmpty());
    EXPECT_EQ(Chart().RowCount(), 0U);
    EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "ADCS Quart #3");
}

// 340 ADCS records (one a second from 21:00:00) and 7 orbit records.
class AdcsNavigationTest : public WindowFixture {
  protected:
    // Record i is received at 21:00:00 + i seconds: i = 150 gives 21:02:30 (RxTime(2, 30)). For i
    // = 0, 50, …, 300, an orbit frame with 1 + i / 50 is also added, giving 7 orbit records.
    void SetUp() override {
        Start(profile_);
        std::string text;
        for (int i = 0; i < 340; ++i) {
            text += FrameBlock(RxTime(i / 60, i % 60), AdcsFrame(static_cast<std::int16_t>(i),
                                                                 static_cast<std::int16_t>(i + 1)));
            if (i % 50 == 0) {
                text += FrameBlock(RxTime(i / 60, i % 60),
                                   OrbitFrame(static_cast<std::uint8_t>(1 + i / 50)));
            }
        }
        ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("adcs.txt", text)}));
    }
    QRadioButton* Option(int slot) {
        return Child<QRadioButton>("Option1_" + QString::number(slot));
    }
    QString Title() { return Child<QGroupBox>("Frame1")->title(); }
    const ChartModel& Chart() { return viewer_->State().chart; }
    // Ctrl+G, then `text` typed over the proposed number and Enter, or Escape when none.
    void GoTo(const std::optional<QString>& text) {
        bool answered = false;
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&answered, poll, text] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            poll->stop();
            poll->deleteLater();
            answered = true;
            auto* edit = dialog->findChild<QLineEdit*>();
            if (!text || edit == nullptr) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            edit->selectAll();
            QTest::keyClicks(edit, *text);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        poll->start(20);
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
        // Fails if the dialog never appeared while Ctrl+G was being handled.
        EXPECT_TRUE(answered);
    }

    AdcsProfile profile_;
};

// The navigator keeps its steps of one record; Ctrl+G goes to a record number, or to the first
// ADCS record received at or after a time.
TEST_F(AdcsNavigationTest, GoToRecordTakesANumberOrAReceiveTime) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto* status = Child<QLineEdit>("Text4");
    struct Case {
        std::optional<QString> typed;
        QString counter;
        QString status;  // empty: the load's status stays
    };
    const QString loaded = status->toolTip();
    for (const Case& c : {
             // Worked cases: "21:02:30" matches i = 150, which is #151. The padded "T…Z" form is
             // trimmed and taken as 21:01:00, i = 60, #61. "21:02:30.5" falls between records, so
             // the first at or after it, i = 151, #152, is shown. A bare date means midnight, so
             // #1. Each error leaves the record where the previous case put it.
             Case{"200", "#200 / 340", {}},
             Case{"2017-07-27 21:02:30", "#151 / 340", {}},
             Case{" 2017-07-27T21:01Z ", "#61 / 340", {}},
             Case{"2017-07-27 21:02:30.5", "#152 / 340", {}},
             Case{"2017-07-27", "#1 / 340", {}},
             Case{std::nullopt, "#1 / 340", {}},
             Case{"341", "#1 / 340", "Go to record: record 341 is outside 1 to 340"},
             Case{"2017-07-27 21:05:40", "#1 / 340",
                  "Go to record: no record was received at or after 2017-07-27 21:05:40"},
             Case{"2017-07-27 21:02", "#121 / 340", {}},
             Case{"noon", "#121 / 340",
                  "Go to record: \"noon\" is neither a record number nor a receive time "
                  "YYYY-MM-DD HH:MM[:SS] (UTC)"},
         }) {
        SCOPED_TRACE(c.typed.value_or("(Escape)").toStdString());
        GoTo(c.typed);
        EXPECT_EQ(Child<QLineEdit>("Text2")->text(), c.counter);
        // The navigator's value must equal the counter's number: "#151 / 340" → "151 / 340" → 151.
        EXPECT_EQ(Child<QScrollBar>("HScroll1")->value(),
                  c.counter.mid(1).section(' ', 0, 0).toInt());
        // An empty expected status means the load's status line must still be shown.
        EXPECT_EQ(status->toolTip(), c.status.isEmpty() ? loaded : c.status);
        if (!c.status.isEmpty()) {
            // After an error message, the load's status is restored and redrawn, so the next case
            // compares against it again.
            viewer_->State().statusLine = loaded.toStdString();
            window_->Render();
        }
    }
    // The receive line of the record it went to.
    GoTo(QString("2017-07-27 21:04:59.999"));
    // 21:04:59.999 lies before i = 300's receive time, so that record's 21:05:00 is shown.
    EXPECT_EQ(Child<QLabel>("Label3")->text(), "2017-07-27 21:05:00");
}

TEST_F(AdcsNavigationTest, DefaultFieldTitlesAndChartsTheAdcsTable) {
    EXPECT_EQ(Child<QLineEdit>("Text2")->text(), "#1 / 340");
    EXPECT_EQ(Title(), "Mag ADIS16448 Y (nT)");
    EXPECT_EQ(Child<QLabel>("Label7")->text(), "OBC ADCS Parameter");
    // The default field shows 4 for the first record and 1360 for record 340.
    EXPECT_EQ(Child<QLineEdit>("Text1_15")->text(), "4");
    EXPECT_EQ(Child<QLabel>("Label3")->text(), "2017-07-27 21:00:00");
    ASSERT_EQ(Chart().RowCount(), 340U);
    // Unlike the beacon table, the ADCS chart is not auto-scaled and uses 7 divisions per label
    // and per tick.
    EXPECT_FALSE(Chart().autoScale);
    EXPECT_EQ(Chart().divisionsPerLabel, 7);
    EXPECT_EQ(Chart().divisionsPerTick, 7);
    EXPECT_EQ(Chart().DataText(339), "1360");
    EXPECT_EQ(Chart().labels[339].View(), "21:05:39");
    Child<QScrollBar>("HScroll1")->setValue(340);
    EXPECT_EQ(Child<QLineEdit>("Text2")->text(), "#340 / 340");
    EXPECT_EQ(Child<QLineEdit>("Text1_15")->text(), "1360");
}

TEST_F(AdcsNavigationTest, ArrowKeysReachTheOrbitGroupBeyondTheWindow) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QTest::mouseClick(Option(43), Qt::LeftButton);
    EXPECT_EQ(Title(), "Altitude (km)");
    const ChartStyle style = Chart().style;
    // Right from the last window slot, 43, selects slot 100, outside the window: the orbit group.
    // The chart switches to the orbit table's 7 rows but keeps its style.
    QTest::keyClick(Option(43), Qt::Key_Right);
    EXPECT_EQ(viewer_->selectedSlot, 100);
    EXPECT_TRUE(Option(100)->isChecked());
    EXPECT_EQ(Title(), "Year ( )");
    EXPECT_EQ(Child<QLabel>("Label7")->text(), "OBC Orbital Parameter");
    ASSERT_EQ(Chart().RowCount(), 7U);
    EXPECT_EQ(Chart().DataText(0), "17");
    EXPECT_EQ(Chart().labels[6].View(), "21:14:48");
    EXPECT_EQ(Chart().style, style);
    EXPECT_EQ(Chart().divisionsPerLabel, 7) << "orbit rows keep the last settings";

    auto* scroll = Child<QScrollBar>("HScroll1");
    // The counter follows the orbit table, "#3 / 7", while the navigator's maximum stays at the
    // ADCS count, 340.
    scroll->setValue(3);
    EXPECT_EQ(Child<QLineEdit>("Text2")->text(), "#3 / 7");
    EXPECT_EQ(scroll->maximum(), 340);
    // Orbit record 3 came from i = 100, built with 1 + 100 / 50 = 3.
    EXPECT_EQ(Child<QLineEdit>("Text1_102")->text(), "3");

    // Clicking Check1 rewrites the orbit rows but not the type.
    QTest::mouseClick(Child<QCheckBox>("Check1"), Qt::LeftButton);
    EXPECT_EQ(Chart().style, style);
    EXPECT_EQ(Chart().RowCount(), 7U);
}

}  // namespace
}  // namespace orvanta::test
