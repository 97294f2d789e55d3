// limits.ini in the window: value box fills and tool tips, the selection beside them, the
// chart's limit lines, the Plots window's lines, marks and Limits list, and File > Follow's
// message with its desktop notification (to a stand-in service on a private session bus).
#include <qcustomplot.h>
#include <QtCharts/QLineSeries>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <cstdio>

#ifdef ORVANTA_HAVE_DBUS
#include <QtDBus/QDBusConnection>
#endif

#include "profiles/beacon/beacon_profile.h"
#include "viewer/qt/chart_widget.h"
#include "viewer/qt/desktop_notice.h"
#include "viewer/qt/limit_marks.h"
#include "viewer/qt/plots_window.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

const QColor kSelected = Rgb255(255, 255, 192);
const QColor kWhiteFill = Rgb255(255, 255, 255);
constexpr char kLimits[] = "eps_bat_volt = 410 420 520 540\nbogus = 1 2 3 4\n";
constexpr char kTip[] = "Limits: red < 410, yellow < 420, yellow > 520, red > 540";

// Battery raw values of 20 mV: 500 (within), 540 (yellow_high: equal to red), 560 (red_high),
// 400 (red_low), 500.
std::string Block(int k) {
    static const std::uint8_t kRaw[] = {25, 27, 28, 20, 25, 28};
    return FrameBlock(RxTime(1, k), BeaconFrame(0, kRaw[k % 6], 0));
}
std::string Blocks(int from, int to) {
    std::string text;
    for (int k = from; k <= to; ++k) {
        text += Block(k);
    }
    return text;
}

class LimitsWindowTest : public WindowFixture {
  protected:
    void StartWithLimits(const std::string& limits) {
        configDir_ = Dir() + "/config";
        QDir().mkpath(QString::fromStdString(configDir_));
        WriteFile(configDir_ + "/limits.ini", limits);
        Start(profile_);
    }
    void Load() {
        ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("pass.txt", Blocks(0, 4))}));
    }
    QLineEdit* Box(int slot) { return Child<QLineEdit>("Text1_" + QString::number(slot)); }
    QRadioButton* Option(int slot) {
        return Child<QRadioButton>("Option1_" + QString::number(slot));
    }
    QScrollBar* Navigator() { return Child<QScrollBar>("HScroll1"); }
    bool Ringed(QLineEdit* box) {
        const auto* ring = box->findChild<SelectionRing*>();
        return ring != nullptr && ring->isVisible();
    }

    BeaconProfile profile_;
};

TEST_F(LimitsWindowTest, ValueBoxesAreFilledByTheRecordShownAndTheSelectionStaysVisible) {
    StartWithLimits(kLimits);
    // Told in the warning line beside the menus, as conf.ini's problems.
    EXPECT_TRUE(window_->Warning().contains("limits.ini line 2: no field 'bogus'"))
        << window_->Warning().toStdString();
    Load();
    EXPECT_EQ(Box(7)->toolTip(), QStringLiteral("500\n") + kTip);
    EXPECT_EQ(Box(8)->toolTip(), Box(8)->text());  // no limits: the value, as ever
    struct Case {
        int record;
        QColor fill;
    };
    for (const Case& c : {Case{1, kWhiteFill}, Case{2, kLimitAmber}, Case{3, kLimitRed},
                          Case{4, kLimitRed}, Case{5, kWhiteFill}}) {
        Navigator()->setValue(c.record);
        EXPECT_EQ(Fill(Box(7)), c.fill) << c.record;
        EXPECT_EQ(Fill(Box(8)), kWhiteFill) << c.record;
        EXPECT_FALSE(Ringed(Box(7)));
    }
    // The selected field: light yellow within its limits; out of them the limit colour in a
    // ring of the selection's light yellow.
    QTest::mouseClick(Option(7), Qt::LeftButton);
    Navigator()->setValue(1);
    EXPECT_EQ(Fill(Box(7)), kSelected);
    EXPECT_FALSE(Ringed(Box(7)));
    Navigator()->setValue(3);
    EXPECT_EQ(Fill(Box(7)), kLimitRed);
    EXPECT_TRUE(Ringed(Box(7)));
    const QImage drawn = Box(7)->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(2, drawn.height() / 2), kSelected);
    int red = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            red += drawn.pixelColor(x, y) == kLimitRed ? 1 : 0;
        }
    }
    EXPECT_GT(red, drawn.width() * drawn.height() / 4);

    // The chart of the field draws its four limits dashed; another field's none.
    auto* chart = Child<ChartWidget>("MSChart1");
    ASSERT_EQ(chart->LimitSeries().size(), 4U);
    EXPECT_EQ(chart->LimitSeries()[0]->pen().style(), Qt::DashLine);
    EXPECT_EQ(chart->LimitSeries()[3]->points().front().y(), 540.0);
    EXPECT_EQ(chart->LimitSeries()[3]->pen().color(), kLimitRed);
    QTest::mouseClick(Option(8), Qt::LeftButton);
    EXPECT_TRUE(chart->LimitSeries().empty());
}

TEST_F(LimitsWindowTest, WithoutALimitsFileNothingShows) {
    Start(profile_);
    Load();
    Navigator()->setValue(3);
    EXPECT_EQ(Fill(Box(7)), kWhiteFill);
    EXPECT_EQ(Box(7)->toolTip(), Box(7)->text());
    EXPECT_TRUE(Child<ChartWidget>("MSChart1")->LimitSeries().empty());
    Action("MenuViewPlots")->trigger();
    ASSERT_NE(window_->Plots(), nullptr);
    ASSERT_TRUE(window_->Plots()->ShowField("eps_bat_volt"));
    EXPECT_EQ(window_->Plots()->LimitsList(), nullptr);
    EXPECT_TRUE(window_->Plots()->LimitItems().empty());
}

TEST_F(LimitsWindowTest, PlotsDrawTheLimitsMarkTheSamplesAndListTheCounts) {
    StartWithLimits("eps_bat_volt = 410 420 520 540\neps_temp = -40 - - -\n");
    Load();
    Action("MenuViewPlots")->trigger();
    PlotsWindow* plots = window_->Plots();
    ASSERT_NE(plots, nullptr);
    plots->resize(1100, 620);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plots));
    ASSERT_TRUE(plots->ShowField("adcs_quart_3"));  // no limits
    ASSERT_TRUE(plots->ShowField("eps_bat_volt"));
    // Four lines in the field's colour, the second of the Plots window's colours.
    ASSERT_EQ(plots->LimitItems().size(), 4U);
    auto* line = static_cast<QCPItemStraightLine*>(plots->LimitItems()[0]);
    EXPECT_EQ(line->pen().color(), QColor(214, 39, 40));
    EXPECT_EQ(line->point1->value(), 410.0);
    EXPECT_EQ(plots->Plot()->graphCount(), 2);  // the marks are no trace
    ASSERT_EQ(plots->LimitMarks().size(), 1U);
    auto* marks = static_cast<QCPCurve*>(plots->LimitMarks()[0]);
    EXPECT_EQ(marks->data()->size(), 3);
    QListWidget* list = plots->LimitsList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "EPS Bat Volt: 1 yellow, 2 red");
    // A click shows the first record out of limits in the main window.
    Navigator()->setValue(5);
    list->itemClicked(list->item(0));
    EXPECT_EQ(Navigator()->value(), 2);

    // The range shown: only the last record, which is within.
    const std::int64_t last = plots->Series()[1]->Time(4);
    plots->SetRange(last - 1, last + 1);
    EXPECT_EQ(list->item(0)->text(), "EPS Bat Volt: 0 yellow, 0 red");
    EXPECT_EQ(static_cast<QCPCurve*>(plots->LimitMarks()[0])->data()->size(), 0);
}

#ifdef ORVANTA_HAVE_DBUS
// Stands in for the desktop's notification service: keeps every notice it is sent.
class NoticeKeeper final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList bodies;
  public slots:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        bodies << body;
        return static_cast<uint>(bodies.size());
    }
};
#endif

TEST_F(LimitsWindowTest, FollowSaysWhenAFieldGoesRedInTheStatusLineAndOnTheDesktop) {
#ifdef ORVANTA_HAVE_DBUS
    // A private session bus with the stand-in service on it.
    QProcess daemon;
    const QString socket = QString::fromStdString(Path("bus"));
    daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"),
         QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--print-address")});
    const bool bus = daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000);
    // Where the bus daemon is installed it must serve; elsewhere only the status line is seen.
    if (!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        ASSERT_TRUE(bus);
    }
    NoticeKeeper keeper;
    if (bus) {
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QDBusConnection standIn =
            QDBusConnection::connectToBus(address, QStringLiteral("stand-in"));
        ASSERT_TRUE(standIn.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(standIn.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                           &keeper, QDBusConnection::ExportAllSlots));
    }
#endif
    StartWithLimits(kLimits);
    const std::string path = Log("pass.txt", Blocks(0, 0));
    chooser_->answers.push_back(std::vector<std::string>{path});
    QSignalSpy shown(&window_->Follower(), &FollowController::PieceShown);
    QSignalSpy changed(&window_->Follower(), &FollowController::LimitsChanged);
    Action("MenuFileFollow")->trigger();
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(changed.count(), 0);
    // Blocks 1 and 2: yellow, then red.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    const std::string more = Blocks(1, 2);
    std::fwrite(more.data(), 1, more.size(), file);
    std::fclose(file);
    for (int i = 0; i < 50 && viewer_->Tables()[0].Count() < 3; ++i) {
        shown.wait(200);
    }
    ASSERT_EQ(viewer_->Tables()[0].Count(), 3);
    ASSERT_GE(changed.count(), 1);
    const QString status = Child<QLineEdit>("Text4")->toolTip();
    EXPECT_TRUE(
        status.contains("(eps_bat_volt: red_high at 2017-07-27 21:01:02, value 560 (red < "
                        "410, yellow < 420, yellow > 520, red > 540))"))
        << status.toStdString();
    window_->Follower().Stop();
#ifdef ORVANTA_HAVE_DBUS
    if (bus) {
        for (int i = 0; i < 50 && keeper.bodies.isEmpty(); ++i) {
            QTest::qWait(100);
        }
        ASSERT_FALSE(keeper.bodies.isEmpty());
        EXPECT_TRUE(
            keeper.bodies.last().startsWith("eps_bat_volt: red_high at 2017-07-27 21:01:02"))
            << keeper.bodies.last().toStdString();
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
    }
    daemon.kill();
    daemon.waitForFinished(5000);
#endif
}

}  // namespace
}  // namespace orvanta::test

#include "limits_window_test.moc"
