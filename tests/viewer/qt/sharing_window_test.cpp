// File > Share frames in the window: off until turned on, refused while a station key is
// missing, frames decoded while it is on sent off the window's thread (a hanging server
// holds nothing up), and the status label at the right of the menu bar.
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <cstdlib>

#ifdef ORVANTA_HAVE_ARCHIVE
#include "outputs/archive/archive.h"
#endif
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/http_recorder.h"
#include "viewer/qt/sharing_controller.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

std::string Pass(int from, int count) {
    std::string text;
    for (int k = from; k < from + count; ++k) {
        text += FrameBlock(RxTime(2, k), BeaconFrame(0xA5, static_cast<std::uint8_t>(100 + k), 0));
    }
    return text;
}

// The same frames as a telemetry export of the SatNOGS DB: "YYYY-MM-DD HH:MM:SS|HEX" lines.
std::string SatnogsExport(int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) {
        text += "2017-07-27 21:10:0" + std::to_string(k) + "|";
        for (const std::uint8_t byte : BeaconFrame(0xA5, static_cast<std::uint8_t>(100 + k), 0)) {
            text.push_back("0123456789ABCDEF"[byte >> 4U]);
            text.push_back("0123456789ABCDEF"[byte & 15U]);
        }
        text += "\r\n";
    }
    return text;
}

class SharingWindowTest : public WindowFixture {
  protected:
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (Dir() + "/state").c_str(), 1);
        Start(profile_);
        viewer_->configDir = Dir();
        Controller()->Options.firstBackoff = std::chrono::milliseconds(100);
        // Long enough for a hanging request to outlast a test's steps; turning sharing off
        // lets it run out.
        Controller()->Options.timeoutSeconds = 5;
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    SharingController* Controller() {
        return window_->findChild<SharingController*>("SharingController");
    }
    QString Status() { return Child<QLineEdit>("Text4")->toolTip(); }
    QString Label() { return Child<QLabel>("SharingStatus")->text(); }
    bool WaitForLabel(const QString& text) {
        for (int i = 0; i < 100 && Label() != text; ++i) {
            QTest::qWait(50);
        }
        return Label() == text;
    }

    BeaconProfile profile_;
};

TEST_F(SharingWindowTest, StaysOffWhileAStationKeyIsMissing) {
    testing::HttpRecorder server;
    Log("conf.ini", "CALLSIGN = DL1ABC\nSIDS_URL = " + server.Url("/") + "\n");
    QAction* share = Action("MenuShareFrames");
    share->trigger();
    EXPECT_FALSE(share->isChecked());
    EXPECT_EQ(Status().toStdString(),
              "sharing frames needs LATITUDE, LONGITUDE and NORAD_ID in " + Dir() + "/conf.ini");
    EXPECT_FALSE(Child<QLabel>("SharingStatus")->isVisible());
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("pass.txt", Pass(1, 3))}));
    EXPECT_EQ(viewer_->Tables()[0].Count(), 3);
    QTest::qWait(300);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SharingWindowTest, FramesDecodedWhileOnAreSentAndAHangingServerHoldsNothing) {
    testing::HttpRecorder hanging({"hang"});
    Log("conf.ini",
        "CALLSIGN = DL1ABC\nLATITUDE = -12.5\nLONGITUDE = -45.25\nNORAD_ID = 99999\n"
        "SIDS_URL = " +
            hanging.Url("/") + "\n");
    // Off: a log is loaded and nothing is sent.
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("before.txt", Pass(1, 2))}));
    QAction* share = Action("MenuShareFrames");
    share->trigger();
    ASSERT_TRUE(share->isChecked()) << Status().toStdString();
    EXPECT_TRUE(Child<QLabel>("SharingStatus")->isVisible());

    // On: the batch loads in full while the server hangs on the first frame.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("pass.txt", Pass(10, 20))}));
    EXPECT_EQ(viewer_->Tables()[0].Count(), 20);
    ASSERT_TRUE(WaitForLabel("Sharing: 0 sent, 20 waiting, 0 failed")) << Label().toStdString();
    // The label grew with its counts and shows them whole, inside the window.
    QCoreApplication::sendPostedEvents();
    auto* label = Child<QLabel>("SharingStatus");
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(Label()));
    EXPECT_TRUE(
        window_->rect().contains(QRect(label->mapTo(window_.get(), QPoint(0, 0)), label->size())));
    ASSERT_EQ(hanging.Requests().size(), 1U);
    EXPECT_NE(hanging.Requests()[0]["body"].get<std::string>().find("longitude=45.25000W&"
                                                                    "latitude=12.50000S"),
              std::string::npos);
    // Turning it off does not wait for the hanging request either.
    clock.restart();
    share->trigger();
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(Label(), "Sharing off: 0 sent, 20 waiting, 0 failed");
}

TEST_F(SharingWindowTest, WaitingFramesGoOnceTheServerTakesThem) {
    testing::HttpRecorder server({"503", "204", "400:no", "204"});
    Log("conf.ini",
        "CALLSIGN = DL1ABC\nLATITUDE = 49.7\nLONGITUDE = 8.9\nNORAD_ID = 99999\n"
        "SIDS_URL = " +
            server.Url("/") + "\n");
    Action("MenuShareFrames")->trigger();
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("pass.txt", Pass(1, 5))}));
    ASSERT_TRUE(WaitForLabel("Sharing: 4 sent, 0 waiting, 1 failed")) << Label().toStdString();
    EXPECT_EQ(server.Requests().size(), 6U);
    // The refusal is said in the status line with the server's text.
    for (int i = 0; i < 20 && !Status().contains("refused"); ++i) {
        QTest::qWait(50);
    }
    EXPECT_TRUE(Status().endsWith(": answer 400 no")) << Status().toStdString();
    // The same log again sends nothing again.
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Path("pass.txt")}));
    QTest::qWait(500);
    EXPECT_EQ(server.Requests().size(), 6U);
}

TEST_F(SharingWindowTest, OtherStationsFramesAreNotShared) {
    testing::HttpRecorder server({"204"});
    Log("conf.ini",
        "CALLSIGN = DL1ABC\nLATITUDE = 49.7\nLONGITUDE = 8.9\nNORAD_ID = 99999\n"
        "SIDS_URL = " +
            server.Url("/") + "\n");
    const std::string exported = Log("export.csv", SatnogsExport(5));
    QAction* share = Action("MenuShareFrames");
    share->trigger();
    ASSERT_TRUE(share->isChecked()) << Status().toStdString();
    // File > Open knows the DB's export by its content and decodes it.
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{exported}));
    EXPECT_EQ(viewer_->Tables()[0].Count(), 5);
    EXPECT_TRUE(Status().endsWith("; other stations' frames are not shared"))
        << Status().toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(server.Requests().empty());
}

#ifdef ORVANTA_HAVE_ARCHIVE
TEST_F(SharingWindowTest, AnArchiveIsNotSharedAndTheSentCountIsWhatTheServerTook) {
    // Each answer comes a second late.
    testing::HttpRecorder server({"delay=1|204"});
    Log("conf.ini",
        "CALLSIGN = DL1ABC\nLATITUDE = 49.7\nLONGITUDE = 8.9\nNORAD_ID = 99999\n"
        "SIDS_URL = " +
            server.Url("/") + "\n");
    const std::string archive = Path("station.sqlite");
    {
        FileDecoder decoder(profile_);
        const std::string source = Log("old.txt", Pass(1, 5));
        ArchiveImport import(profile_, source);
        std::string error;
        ASSERT_TRUE(import.Open(archive, error)) << error;
        decoder.decodedFrames = &import;
        ASSERT_TRUE(decoder.Decode(source).result.ok);
        ASSERT_TRUE(import.Commit(error)) << error;
    }
    QAction* share = Action("MenuShareFrames");
    share->trigger();
    ASSERT_TRUE(share->isChecked()) << Status().toStdString();
    // Frames read back from an archive were shared, or not, when they were received.
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{archive}));
    EXPECT_EQ(viewer_->Tables()[0].Count(), 5);
    EXPECT_TRUE(Status().endsWith("; the archive's frames are not shared"))
        << Status().toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Label(), "Sharing: 0 sent, 0 waiting, 0 failed");

    // Turned off while a frame of a log is under way: the request is let finish, and the label
    // counts it.
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{Log("pass.txt", Pass(10, 3))}));
    for (int i = 0; i < 100 && server.Requests().empty(); ++i) {
        QTest::qWait(20);
    }
    ASSERT_EQ(server.Requests().size(), 1U);
    share->trigger();
    EXPECT_TRUE(WaitForLabel("Sharing off: 1 sent, 2 waiting, 0 failed")) << Label().toStdString();
    EXPECT_EQ(server.Requests().size(), 1U);
}
#endif

}  // namespace
}  // namespace orvanta::test
