// File > Connect to KISS server... through the real menu, dialog, counter and status line
// against a loopback KISS server, and what the KISS reader passed over after File > Open.
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <cstdlib>

#include "profiles/beacon/beacon_profile.h"
#include "sources/kiss/kiss_decoder.h"
#include "tests/common/loopback_server.h"
#include "tests/common/scratch_dir.h"
#include "viewer/qt/kiss_connection.h"
#include "viewer/qt/kiss_dialog.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

using testing::LoopbackServer;
using testing::WaitUntil;

// Base receive time in milliseconds; Timed(k) adds k seconds to it, so the third frame is stamped
// kMs + 3000, which the status line later shows as 21:10:03.000.
constexpr std::int64_t kMs = 1501189800000;  // 2017-07-27 21:10:00 UTC

// Builds the k-th test frame: a beacon frame with 100 + k and 1024 * k as its values, wrapped in a
// KISS timed frame stamped k seconds after kMs. For k = 2, that is 102, 2048 and kMs + 2000.
std::string Timed(int k) {
    const Bytes frame =
        BeaconFrame(0xA5, static_cast<std::uint8_t>(100 + k), static_cast<std::int16_t>(1024 * k));
    return KissTimedFrame(kMs + k * 1000, frame.data(), frame.size());
}

class KissWindowTest : public WindowFixture {
  protected:
    // XDG_STATE_HOME is set before Start so the window's remembered server goes under the test's
    // own directory, where the first test reads it back.
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (Dir() + "/state").c_str(), 1);
        Start(profile_);
    }
    // Unset so later tests in the same process do not inherit this test's scratch path.
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // The dialog as File > Connect to KISS server... shows it, answered by `answer`.
    void WithDialog(const std::function<void(KissDialog*)>& answer) {
        // Stays false unless the queued callback found the dialog. A failed ASSERT inside the
        // lambda returns only from the lambda, so the EXPECT below is what reports a missing
        // dialog.
        bool seen = false;
        // The zero-delay timer runs inside the modal dialog's event loop that trigger() starts.
        // Called directly, the answer would run before any dialog exists.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<KissDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            answer(dialog);
        });
        // Returns only once `answer` has closed the dialog with accept or reject.
        Action("MenuFileKiss")->trigger();
        EXPECT_TRUE(seen);
    }
    // Accepting only starts the connection attempt, so callers wait for it with server.Accept()
    // and Until.
    void Connect(const std::string& host, int port) {
        WithDialog([&](KissDialog* dialog) {
            dialog->findChild<QLineEdit*>("KissHost")->setText(QString::fromStdString(host));
            dialog->findChild<QSpinBox*>("KissPort")->setValue(port);
            dialog->accept();
        });
    }
    // The tool tip is read, not the text: the tool tip holds the full message, while the shown
    // text may give only the file's name.
    std::string Status() { return Child<QLineEdit>("Text4")->toolTip().toStdString(); }
    // Lets the window's events run until `done()` holds.
    template <typename Condition>
    bool Until(Condition done) {
        // Each poll runs pending events so the window's socket reads and timers advance on this
        // thread; without processEvents the status would never change.
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }

    BeaconProfile profile_;
};

TEST_F(KissWindowTest, FramesShowAsTheyArriveAndTheStatusLineFollowsTheConnection) {
    LoopbackServer server;
    Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(server.Accept());
    // Every status message of this connection begins with the server's address and ": ".
    const std::string who = server.Address() + ": ";
    ASSERT_TRUE(Until([&] {
        return Status() == who + "connected, 0 frames received; 0 records arrived";
    })) << Status();
    // Three frames arrive in one send; the table reaches 3 only if the reader splits them.
    ASSERT_TRUE(server.Send(Timed(1) + Timed(2) + Timed(3)));
    ASSERT_TRUE(Until([&] { return viewer_->Tables()[0].Count() == 3; }));
    // The counter still shows the first record while new ones arrive, with the total updated to 3.
    EXPECT_EQ(Child<QLineEdit>("Text2")->text(), "#1 / 3");
    ASSERT_TRUE(Until([&] {
        return Status() == who +
                               "connected, 3 frames received; 3 records arrived, the last "
                               "received 2017-07-27 21:10:03.000";
    })) << Status();

    // A lost connection is said with the wait before the next attempt, which is made.
    server.Close();
    // starts_with because the text after "3 frames" is not fixed here. The 1 s is the wait before
    // the next attempt.
    ASSERT_TRUE(Until([&] {
        return Status().starts_with(who + "reconnecting in 1 s (closed by the server), 3 frames");
    })) << Status();
    // A second accept shows that the reconnect attempt was really made.
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.Send(Timed(4)));
    ASSERT_TRUE(Until([&] { return viewer_->Tables()[0].Count() == 4; }));
    // The frame count goes on from 3 to 4 across the reconnect instead of starting again.
    ASSERT_TRUE(Until([&] { return Status().starts_with(who + "connected, 4 frames received"); }))
        << Status();

    // The server is remembered for the next dialog; File > Open ends the connection.
    EXPECT_EQ(testing::ReadBytes(Dir() + "/state/orvanta1/kiss_server"), server.Address() + "\n");
    // Reject leaves the live connection running, which the next line checks.
    WithDialog([&](KissDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>("KissHost")->text(), "127.0.0.1");
        EXPECT_EQ(dialog->findChild<QSpinBox*>("KissPort")->value(), server.Port());
        dialog->reject();
    });
    EXPECT_TRUE(window_->Follower().Following());
    ASSERT_TRUE(OpenAndWait(std::nullopt));
    EXPECT_FALSE(window_->Follower().Following());
}

TEST_F(KissWindowTest, OpenSaysWhatTheKissReaderPassedOver) {
    // Two whole frames plus the first 20 bytes of a third, so the reader keeps 2 records and
    // passes over 1 frame cut short.
    const std::string cut = Timed(1) + Timed(2) + Timed(3).substr(0, 20);
    const std::string path = Log("cut.kiss", cut);
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{path}));
    EXPECT_EQ(viewer_->Tables()[0].Count(), 2);
    EXPECT_NE(Status().find("; cut.kiss: skipped 1 frame cut short"), std::string::npos)
        << Status();
}

}  // namespace
}  // namespace orvanta::test
