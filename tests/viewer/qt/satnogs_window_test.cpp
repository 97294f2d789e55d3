// File > Download from SatNOGS... through the real widgets against the loopback stand-in of the
// DB's telemetry API: the records show as after File > Open, with the station of each; Cancel
// of the progress ends a download that the DB never answers; without a token the dialog says
// so and keeps OK off.
#include <QtTest/QSignalSpy>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <cstdlib>

#include "profiles/beacon/beacon_profile.h"
#include "tests/common/satnogs_db_stub.h"
#include "viewer/qt/satnogs_download.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

using nlohmann::json;

// A page of `count` beacon frames, newest first, each received by a station of its own.
json Page(int count) {
    // Builds the items newest first, with k counting down. A test's row 1 holding the k = 1 frame
    // therefore shows that the window sorts by receive time. Each frame is written as upper-case
    // hex, high nibble first.
    json items = json::array();
    for (int k = count; k >= 1; --k) {
        std::string hex;
        // The second argument is 100 + k, so with a count of 4 the frames carry 101 to 104 and
        // differ from one another.
        for (const std::uint8_t byte : BeaconFrame(0xA5, static_cast<std::uint8_t>(100 + k), 0)) {
            hex.push_back("0123456789ABCDEF"[byte >> 4U]);
            hex.push_back("0123456789ABCDEF"[byte & 15U]);
        }
        items.push_back({{"frame", hex},
                         {"observer", "DL" + std::to_string(k) + "AB-JO62"},
                         {"timestamp", "2024-05-01T12:00:0" + std::to_string(k) + ".250Z"}});
    }
    // The page is one element whose "body" holds the items serialised as text; a count of 0 gives
    // a body of "[]".
    return json::array({{{"body", items.dump()}}});
}

class SatnogsWindowTest : public WindowFixture {
  protected:
    // The dialog reads the token from the environment, and the first test expects it back as
    // "Token window-token". TearDown removes it so later tests start without it.
    void SetUp() override { ::setenv("SATNOGS_DB_TOKEN", "window-token", 1); }
    void TearDown() override { ::unsetenv("SATNOGS_DB_TOKEN"); }

    // Opens the dialog from the File menu and fills in the NORAD number and a fixed UTC start. It
    // returns null after a failed expectation, so callers assert before use.
    SatnogsDownloadDialog* Ask(const std::string& norad) {
        Action("MenuFileSatnogs")->trigger();
        auto* dialog = window_->findChild<SatnogsDownloadDialog*>("SatnogsDownloadDialog");
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            dialog->findChild<QLineEdit*>("SatnogsNorad")->setText(QString::fromStdString(norad));
            dialog->findChild<QDateTimeEdit*>("SatnogsSince")
                ->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC));
        }
        return dialog;
    }
    // Whether this button is enabled is what tells a missing token apart.
    QPushButton* Ok(SatnogsDownloadDialog* dialog) {
        return dialog->findChild<QDialogButtonBox*>("SatnogsButtons")->button(QDialogButtonBox::Ok);
    }
    const BeaconProfile profile_;
};

TEST_F(SatnogsWindowTest, DownloadedFramesShowAsAfterFileOpen) {
    const testing::SatnogsDb db(Page(4));
    Log("conf.ini", "SATNOGS_DB_URL = " + db.Url() + "\n");
    Start(profile_);
    viewer_->configDir = Dir();
    SatnogsDownloadDialog* dialog = Ask("44444");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Ok(dialog)->isEnabled());
    // The spy is connected before the click, since a spy records only signals emitted after it
    // exists.
    QSignalSpy finished(window_.get(), &MainWindow::BatchFinished);
    Ok(dialog)->click();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(viewer_->Tables()[0].Count(), 4)
        << Child<QLineEdit>("Text4")->toolTip().toStdString();
    // In receive-time order, each with the station that received it.
    EXPECT_EQ(viewer_->Tables()[0].RxTimeLine(1), "2024-05-01 12:00:01.250");
    EXPECT_EQ(viewer_->Tables()[0].Station(1), "DL1AB-JO62");
    EXPECT_EQ(viewer_->Tables()[0].Station(4), "DL4AB-JO62");
    // All four frames come in one answer to one request.
    const std::vector<nlohmann::json> requests = db.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Token window-token");
    EXPECT_NE(requests[0]["query"].get<std::string>().find("satellite=44444"), std::string::npos);
}

TEST_F(SatnogsWindowTest, CancelEndsADownloadTheDbNeverAnswers) {
    // The single scripted answer "hang" keeps the request open unanswered, so only Cancel can end
    // the download.
    const testing::SatnogsDb db(json::array({{{"hang", true}}}));
    Log("conf.ini", "SATNOGS_DB_URL = " + db.Url() + "\n");
    Start(profile_);
    viewer_->configDir = Dir();
    SatnogsDownloadDialog* dialog = Ask("44444");
    ASSERT_NE(dialog, nullptr);
    Ok(dialog)->click();
    QProgressDialog* progress = nullptr;
    // Polls up to 100 times at 20 ms, about two seconds, for the progress dialog to appear.
    for (int i = 0; i < 100 && progress == nullptr; ++i) {
        QTest::qWait(20);
        progress = window_->findChild<QProgressDialog*>("SatnogsProgress");
    }
    ASSERT_NE(progress, nullptr);
    // Waits until the server has recorded the request, so Cancel meets a request already sent.
    for (int i = 0; i < 100 && db.Requests().empty(); ++i) {
        QTest::qWait(20);
    }
    // The progress dialog's own Cancel button.
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // Allows up to 150 × 20 ms = 3 s for the status tool tip to report the cancel.
    for (int i = 0; i < 150 && !Child<QLineEdit>("Text4")->toolTip().contains("cancelled"); ++i) {
        QTest::qWait(20);
    }
    EXPECT_TRUE(Child<QLineEdit>("Text4")->toolTip().contains("Download from SatNOGS cancelled"))
        << Child<QLineEdit>("Text4")->toolTip().toStdString();
    EXPECT_EQ(viewer_->Tables()[0].Count(), 0);
}

TEST_F(SatnogsWindowTest, WithoutATokenTheDialogSaysSo) {
    ::unsetenv("SATNOGS_DB_TOKEN");
    Start(profile_);
    SatnogsDownloadDialog* dialog = Ask("44444");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Ok(dialog)->isEnabled());
    EXPECT_TRUE(dialog->findChild<QLabel*>("SatnogsNote")->text().contains("SATNOGS_DB_TOKEN"));
    // Closes the dialog so it does not outlive the test.
    dialog->reject();
}

}  // namespace
}  // namespace orvanta::test
