// File > Open of a station archive: the window knows it by its content and shows the same
// records as for the capture logs it was made from.
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include "outputs/archive/archive.h"
#include "profiles/adcs/adcs_profile.h"
#include "viewer/file_decoder.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

class ArchiveWindowTest : public WindowFixture {
  protected:
    // What the window shows of every record: the counter, the receive time and every value.
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        auto* navigator = Child<QScrollBar>("HScroll1");
        for (int n = 1; n <= navigator->maximum(); ++n) {
            navigator->setValue(n);
            std::string text = Child<QLineEdit>("Text2")->text().toStdString() + " " +
                               viewer_->State().rxTimeText.substr(0, 19);
            for (const FieldCell& cell : viewer_->State().cells) {
                text += " " + cell.valueText;
            }
            shown.push_back(text);
        }
        return shown;
    }

    AdcsProfile profile_;
};

TEST_F(ArchiveWindowTest, OpenLoadsAnArchiveLikeTheLogsItWasMadeFrom) {
    Start(profile_);
    // ADCS and orbit frames in two logs; the archive made from them by an import.
    std::string first = "receiver started\r\n";
    std::string second;
    for (int k = 1; k <= 6; ++k) {
        first += FrameBlock(RxTime(10, k) + "\r", AdcsFrame(static_cast<std::int16_t>(100 * k),
                                                            static_cast<std::int16_t>(-k)));
        second += FrameBlock(RxTime(11, k), AdcsFrame(static_cast<std::int16_t>(-7 * k), 3));
    }
    first += FrameBlock(RxTime(10, 30), OrbitFrame(27));
    second += FrameBlock(RxTime(11, 30), OrbitFrame(28));
    const std::string a = Log("a.txt", first);
    const std::string b = Log("b.txt", second);
    // No name tells that it is an archive.
    const std::string archive = Path("station pass.txt");
    {
        FileDecoder decoder(profile_);
        std::string source;
        ArchiveImport import(profile_, source);
        std::string error;
        ASSERT_TRUE(import.Open(archive, error)) << error;
        decoder.decodedFrames = &import;
        for (const std::string& log : {a, b}) {
            source = log;
            ASSERT_TRUE(decoder.Decode(log).result.ok);
        }
        ASSERT_TRUE(import.Commit(error)) << error;
        ASSERT_EQ(import.Counts().added, 14);
    }

    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{a, b}));
    const std::vector<std::string> fromLogs = Shown();
    ASSERT_EQ(fromLogs.size(), 12U);
    ASSERT_EQ(viewer_->Tables()[1].Count(), 2);

    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{archive}));
    EXPECT_EQ(Shown(), fromLogs);
    EXPECT_EQ(viewer_->Tables()[1].Count(), 2);
    EXPECT_EQ(viewer_->State().chart.RowCount(), 12U);
    EXPECT_EQ(Child<QLineEdit>("Text4")->toolTip().toStdString(), archive);
}

}  // namespace
}  // namespace orvanta::test
