// File > Open batches on the loader thread: sorted order, a refresh after every file, cancel,
// a missing file, commands while loading, Exit in the middle of a file, and the menu commands.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "sources/capture_log/capture_log_reader.h"
#include "viewer/qt/file_chooser.h"
#include "window_fixture.h"

namespace orvanta::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string BeaconLog(int records, int minute) {
    std::string text = "receiver started\n";
    for (int k = 1; k <= records; ++k) {
        text += FrameBlock(RxTime(minute, k),
                           BeaconFrame(0xA5, 100, static_cast<std::int16_t>(4096 * k)));
    }
    return text;
}

struct FinishedFile {
    std::string name;
    bool ok;
    QString counter;
    bool openEnabled, csvEnabled, tlmEnabled, screenshotEnabled, progressShown;
};

class FileLoadingTest : public WindowFixture {
  protected:
    void SetUp() override {
        Start(profile_);
        connect(window_.get(), &MainWindow::FileFinished, [this](const QString& path, bool ok) {
            finished_.push_back(
                {QFileInfo(path).fileName().toStdString(), ok, Child<QLineEdit>("Text2")->text(),
                 Action("MenuFileOpen")->isEnabled(), Action("WriteCSVFile")->isEnabled(),
                 Action("WriteTLMFile")->isEnabled(), Child<QPushButton>("Command1")->isEnabled(),
                 Child<QProgressBar>("LoadProgress")->isVisible()});
            if (onFinished) {
                onFinished(finished_.size());
            }
        });
    }
    template <typename F>
    void connect(MainWindow* sender, void (MainWindow::*signal)(const QString&, bool), F f) {
        QObject::connect(sender, signal, sender, f);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const FinishedFile& file : finished_) {
            names.push_back(file.name);
        }
        return names;
    }
    QString Counter() { return Child<QLineEdit>("Text2")->text(); }
    // The whole status text; the line shows it elided when it is longer than the line.
    QString Status() { return Child<QLineEdit>("Text4")->toolTip(); }

    BeaconProfile profile_;
    std::vector<FinishedFile> finished_;
    std::function<void(std::size_t)> onFinished;
};

TEST_F(FileLoadingTest, BatchLoadsInSortedOrderAndRefreshesAfterEveryFile) {
    const std::string c = Log("c.txt", BeaconLog(1, 3));
    const std::string a = Log("a.txt", BeaconLog(2, 1));
    const std::string b = Log("B.txt", BeaconLog(3, 2));
    // Between files the user moves the navigator and picks another field.
    onFinished = [this](std::size_t n) {
        if (n == 1) {
            Child<QScrollBar>("HScroll1")->setValue(2);
            QTest::mouseClick(Child<QRadioButton>("Option1_7"), Qt::LeftButton);
            EXPECT_EQ(viewer_->selectedSlot, 7);
        }
    };
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{c, a, b}));

    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "B.txt", "c.txt"}));
    EXPECT_EQ(viewer_->selectedLogs, (std::vector<std::string>{a, b, c}));
    ASSERT_EQ(finished_.size(), 3U);
    EXPECT_EQ(finished_[0].counter, "#1 / 2");
    EXPECT_EQ(finished_[1].counter, "#2 / 5");
    EXPECT_EQ(finished_[2].counter, "#2 / 6");
    for (const FinishedFile& file : finished_) {
        EXPECT_TRUE(file.ok);
        EXPECT_FALSE(file.openEnabled || file.csvEnabled || file.tlmEnabled ||
                     file.screenshotEnabled);
        EXPECT_TRUE(file.progressShown);
    }
    // After every file the default field is selected again.
    EXPECT_EQ(viewer_->selectedSlot, 15);
    EXPECT_TRUE(Child<QRadioButton>("Option1_15")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("Option1_7")->isChecked());
    EXPECT_EQ(viewer_->State().chart.RowCount(), 6U);
    EXPECT_EQ(Child<QScrollBar>("HScroll1")->maximum(), 6);
    EXPECT_EQ(Status().toStdString(), c);
    EXPECT_TRUE(Action("MenuFileOpen")->isEnabled());
    EXPECT_TRUE(Action("WriteCSVFile")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("Command1")->isEnabled());
    EXPECT_FALSE(Child<QProgressBar>("LoadProgress")->isVisible());
}

TEST_F(FileLoadingTest, CancelReloadsThePreviousSelection) {
    // A first cancel has nothing to reload: the boxes stay empty.
    ASSERT_TRUE(OpenAndWait(std::nullopt));
    EXPECT_EQ(chooser_->calls, 1);
    EXPECT_TRUE(finished_.empty());
    EXPECT_TRUE(Counter().isEmpty());

    const std::string a = Log("a.txt", BeaconLog(2, 1));
    const std::string b = Log("b.txt", BeaconLog(3, 2));
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{b, a}));
    Child<QScrollBar>("HScroll1")->setValue(4);
    ASSERT_EQ(Counter(), "#4 / 5");

    ASSERT_TRUE(OpenAndWait(std::nullopt));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(viewer_->selectedLogs, (std::vector<std::string>{a, b}));
    // The counts end where the selection ended before; the navigator kept what the first
    // file's range allowed.
    EXPECT_EQ(Counter(), "#2 / 5");
    EXPECT_EQ(Child<QLineEdit>("Text1_15")->text(), "0.500");
}

TEST_F(FileLoadingTest, MissingFileEndsTheBatchWithAStatusNamingIt) {
    const std::string a = Log("a.txt", BeaconLog(2, 1));
    const std::string c = Log("c.txt", BeaconLog(3, 2));
    const std::string missing = Path("b_gone.txt");
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{c, missing, a}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b_gone.txt"}));
    ASSERT_EQ(finished_.size(), 2U);
    EXPECT_TRUE(finished_[0].ok);
    EXPECT_FALSE(finished_[1].ok);
    EXPECT_TRUE(Status().contains("b_gone.txt")) << Status().toStdString();
    EXPECT_EQ(viewer_->currentPath, missing);
    EXPECT_EQ(Counter(), "#1 / 2") << "the file before the missing one stays loaded";
    EXPECT_TRUE(Action("MenuFileOpen")->isEnabled());
    EXPECT_FALSE(Child<QProgressBar>("LoadProgress")->isVisible());
}

TEST_F(FileLoadingTest, LogsNamedAtStartLoadLikeASelection) {
    const std::string a = Log("a.txt", BeaconLog(2, 1));
    const std::string b = Log("b.txt", BeaconLog(1, 2));
    QSignalSpy done(window_.get(), &MainWindow::BatchFinished);
    window_->LoadAtStart({b, a});
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(Counter(), "#1 / 3");
    EXPECT_EQ(chooser_->calls, 0);
}

TEST_F(FileLoadingTest, ExitInTheMiddleOfAFileStopsReadingAtOnce) {
    // A log of many chunks; the worker is held after its first chunk until Exit was chosen.
    std::string big;
    const std::string filler = "status line of the receiving chain, nothing to decode here\n";
    while (big.size() < 12U * CaptureLogReader::kChunkSize) {
        big += filler;
    }
    big += BeaconLog(1, 1);
    const std::string first = Log("a_big.txt", big);
    Log("b.txt", BeaconLog(2, 2));

    std::atomic<bool> released{false};
    std::atomic<int> chunks{0};
    window_->Loader().workerProgressHook = [&](std::uint64_t, std::uint64_t) {
        ++chunks;
        while (!released.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    chooser_->answers.push_back(std::vector<std::string>{first, Path("b.txt")});
    Action("MenuFileOpen")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.load() >= 1; }, 20000));
    EXPECT_TRUE(window_->Loading());
    EXPECT_EQ(Status().toStdString(), first);
    // The progress bar stands at the end of the status line, clear of it and the counter.
    auto* progress = Child<QProgressBar>("LoadProgress");
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(progress->geometry().intersects(Child<QLineEdit>("Text4")->geometry()));
    EXPECT_FALSE(progress->geometry().intersects(Child<QLineEdit>("Text2")->geometry()));
    EXPECT_TRUE(window_->centralWidget()->rect().contains(progress->geometry()));
    const QString shots = qEnvironmentVariable("ORVANTA_WINDOW_SHOTS");
    if (!shots.isEmpty()) {
        window_->grab().save(shots + "/beacon_loading.png");
    }

    // Navigating and the chart toggle still answer while the file is read.
    QTest::mouseClick(Child<QRadioButton>("Option1_7"), Qt::LeftButton);
    EXPECT_EQ(viewer_->selectedSlot, 7);

    Action("MenuFileExit")->trigger();
    EXPECT_EQ(exits_, 1);
    released = true;
    // The reader stops after the chunk it was in; nothing of the file reaches the window.
    QTest::qWait(300);
    EXPECT_LE(chunks.load(), 2);
    EXPECT_TRUE(finished_.empty());
    EXPECT_EQ(viewer_->currentPath, first) << "the second file is never taken up";
    EXPECT_TRUE(Counter().isEmpty());
    window_.reset();  // joins the stopped worker
}

TEST_F(FileLoadingTest, MenuCommandsWriteOutputsAndCallTheirHooks) {
    int infos = 0;
    int shots = 0;
    window_->onInfo = [&] { ++infos; };
    window_->onScreenshot = [&] { ++shots; };

    Action("WriteCSVFile")->trigger();
    EXPECT_EQ(Status(), "no input file");

    const std::string a = Log("pass.txt", BeaconLog(3, 1));
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{a}));
    Action("WriteCSVFile")->trigger();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("pass.csv"))));
    EXPECT_TRUE(Status().endsWith("has been written")) << Status().toStdString();
    Action("WriteTLMFile")->trigger();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("pass.tlm"))));
    EXPECT_TRUE(Status().contains("pass.tlm")) << Status().toStdString();

    Action("MnuInfo")->trigger();
    EXPECT_EQ(infos, 1);
    QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(shots, 1);
}

// Ctrl+S and Ctrl+T write nothing without a record of the program, and leave alone the export
// and report that the other program wrote under the same names.
TEST_F(FileLoadingTest, OutputsOfNoRecordOrOfTheOtherProgramAreNotWritten) {
    const AdcsProfile adcs;
    viewer_->Decoder().siblings = {&adcs};
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    std::string adcsOnly = "receiver started\n";
    std::string mixed = BeaconLog(2, 1);
    for (int k = 1; k <= 3; ++k) {
        adcsOnly += FrameBlock(RxTime(2, k), AdcsFrame(static_cast<std::int16_t>(100 * k), 7));
        mixed += FrameBlock(RxTime(3, k), AdcsFrame(static_cast<std::int16_t>(100 * k), 7));
    }
    const std::string log = Log("pass.txt", adcsOnly);
    WriteFile(Path("pass.csv"), "an older export\r\n");
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{log}));
    for (const Qt::Key key : {Qt::Key_S, Qt::Key_T}) {
        Child<QLineEdit>("Text4")->setToolTip({});
        QTest::keyClick(window_.get(), key, Qt::ControlModifier);
        EXPECT_EQ(Status(),
                  "no record of orvanta1_beacon in the capture logs; nothing has been written");
    }
    EXPECT_EQ(ReadFileBytes(Path("pass.csv")), "an older export\r\n");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("pass.tlm"))));

    // The other program's export and report of a log holding both kinds of frame.
    ASSERT_TRUE(WriteFile(log, mixed));
    Viewer other(adcs, '.', Dir());
    other.BeginOpen();
    other.SetSelection({log});
    ASSERT_TRUE(other.LoadList());
    ASSERT_TRUE(other.WriteCsvFile());
    ASSERT_TRUE(other.WriteTlmFile());
    const std::string csv = ReadFileBytes(Path("pass.csv"));
    const std::string tlm = ReadFileBytes(Path("pass.tlm"));
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{log}));
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Status().toStdString(),
              Path("pass.csv") + " holds an output of orvanta1_adcs and is not replaced");
    QTest::keyClick(window_.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(Status().toStdString(),
              Path("pass.tlm") + " holds an output of orvanta1_adcs and is not replaced");
    EXPECT_EQ(ReadFileBytes(Path("pass.csv")), csv);
    EXPECT_EQ(ReadFileBytes(Path("pass.tlm")), tlm);

    // Its own files under those names are replaced as before.
    fs::remove(Path("pass.csv"));
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Status().endsWith("has been written")) << Status().toStdString();
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Status().endsWith("has been written")) << Status().toStdString();
}

// A capture log at a 200-character path: the status line shows the start of the path and the
// whole file name, then the whole message about the export, each with the full text as tool
// tip. The path's length is made here, whatever the scratch folder's.
TEST_F(FileLoadingTest, LongPathsShowTheirFileNameAndTheEndOfTheMessage) {
    const std::string name = "pass_with_a_long_name.txt";
    std::string folder = Dir();
    while (folder.size() + 1 + name.size() < 200) {
        folder += "/" + std::string(
                            std::min<std::size_t>(40, 199 - folder.size() - name.size() - 1), 'd');
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string log = folder + "/" + name;
    ASSERT_EQ(log.size(), 200U);
    ASSERT_TRUE(WriteFile(log, BeaconLog(2, 1)));
    ASSERT_TRUE(OpenAndWait(std::vector<std::string>{log}));

    auto* status = Child<QLineEdit>("Text4");
    const auto expectElided = [&](const QString& whole, const QString& end) {
        const QString shown = status->text();
        EXPECT_EQ(status->toolTip(), whole);
        EXPECT_LE(QFontMetrics(status->font()).horizontalAdvance(shown), status->width() - 4)
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(end)) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(whole.left(10))) << shown.toStdString();
        // Nothing is drawn beyond the line: its right end shows the window colour.
        const QImage image = status->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            EXPECT_EQ(QColor(image.pixel(image.width() - 1, y)), QColor(240, 240, 240));
        }
    };
    expectElided(QString::fromStdString(log), "/" + QString::fromStdString(name));
    const QString before = status->text();

    Action("WriteCSVFile")->trigger();
    ASSERT_TRUE(Status().endsWith("has been written")) << Status().toStdString();
    expectElided(Status(), "/pass_with_a_long_name.csv has been written");
    EXPECT_NE(status->text(), before) << "the line shows that the export was written";
}

// Values of conf.ini that cannot be read: a warning line at the right of the menu bar, whole
// in its tool tip, that the load of the logs named at start leaves and File > Open clears.
class SettingsWarningTest : public WindowFixture {
  protected:
    BeaconProfile profile_;
};

TEST_F(SettingsWarningTest, StaysBesideTheLoadsUntilTheNextOpen) {
    configDir_ = Dir();
    Log("conf.ini", "CALLSIGN = DL1ABC\nLATITUDE = 91\nNORAD_ID = forty-two\n");
    Start(profile_);
    const std::string log = Log("pass.txt", BeaconLog(2, 1));
    QSignalSpy finished(window_.get(), &MainWindow::BatchFinished);
    window_->LoadAtStart({log});
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));

    auto* warning = Child<QLabel>("SettingsWarning");
    ASSERT_TRUE(warning->isVisible());
    const QString whole = warning->toolTip();
    EXPECT_EQ(window_->Warning(), whole);
    EXPECT_TRUE(whole.contains("line 2: LATITUDE \"91\" cannot be read")) << whole.toStdString();
    EXPECT_TRUE(whole.contains("line 3: NORAD_ID \"forty-two\"")) << whole.toStdString();
    EXPECT_EQ(Child<QLineEdit>("Text4")->toolTip().toStdString(), log);
    // Shown shortened in the middle, within the window, right of the menus.
    EXPECT_LE(warning->fontMetrics().horizontalAdvance(warning->text()),
              warning->contentsRect().width());
    EXPECT_TRUE(warning->text().contains(QChar(0x2026))) << warning->text().toStdString();
    // In red, whatever the menu bar's colours.
    const QImage drawn = warning->grab().toImage();
    bool red = false;
    for (int y = 0; y < drawn.height() && !red; ++y) {
        for (int x = 0; x < drawn.width() && !red; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            red = c.red() > 150 && c.green() < 60 && c.blue() < 60;
        }
    }
    EXPECT_TRUE(red) << warning->palette().color(QPalette::WindowText).name().toStdString();
    const QRect shown(warning->mapTo(window_.get(), QPoint(0, 0)), warning->size());
    EXPECT_TRUE(window_->rect().contains(shown))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " in "
        << window_->width() << "x" << window_->height() << " corner "
        << Child<QWidget>("MenuBarCorner")->geometry().x() << " "
        << Child<QWidget>("MenuBarCorner")->geometry().width();
    auto* bar = window_->menuBar();
    for (QAction* menu : bar->actions()) {
        EXPECT_FALSE(bar->actionGeometry(menu).intersects(
            QRect(warning->mapTo(bar, QPoint(0, 0)), warning->size())));
    }

    ASSERT_TRUE(OpenAndWait(std::nullopt));
    EXPECT_FALSE(warning->isVisible());
    EXPECT_TRUE(window_->Warning().isEmpty());
}

// The real dialogs: their filters, the files they list by default, multiple selection and
// start folder, a confirmed choice and a cancel.
TEST(DialogFileChooserTest, OpenListsEveryFileFollowLeavesOutArchives) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string log = dir.path().toStdString() + "/pass one.txt";
    ASSERT_TRUE(WriteFile(log, BeaconLog(1, 1)));
    ASSERT_TRUE(WriteFile(dir.path().toStdString() + "/capture.log", BeaconLog(1, 2)));
    ASSERT_TRUE(WriteFile(dir.path().toStdString() + "/station.db",
                          std::string("SQLite format 3\0", 16) + std::string(84, '\0')));

    QStringList filters;
    QString filter;
    QStringList listed;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString openedIn;
    bool answered = false;
    // Answers the next dialog once it is up and has listed its folder, as a user would: the
    // name typed into its file name box and Open, or Cancel. A dialog still open a while later
    // is cancelled, so a fault fails the test instead of hanging it.
    const auto answer = [&](bool accept, int rows) {
        answered = false;
        auto* poll = new QTimer;
        auto ticks = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [&, poll, accept, rows, ticks] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            auto* view = dialog->findChild<QListView*>("listView");
            if (view == nullptr || view->model() == nullptr) {
                return;
            }
            const QModelIndex root = view->rootIndex();
            if (view->model()->rowCount(root) < rows && ++*ticks < 100) {
                return;
            }
            poll->stop();
            poll->deleteLater();
            listed.clear();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                listed << view->model()->index(row, 0, root).data().toString();
            }
            listed.sort();
            filters = dialog->nameFilters();
            filter = dialog->selectedNameFilter();
            mode = dialog->fileMode();
            openedIn = dialog->directory().absolutePath();
            answered = true;
            QTimer::singleShot(3000, dialog, [dialog] { dialog->reject(); });
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (accept && name != nullptr) {
                name->setText("\"" + QFileInfo(QString::fromStdString(log)).fileName() + "\"");
                static_cast<QDialog*>(dialog)->accept();  // the Open button
            } else {
                dialog->reject();
            }
        });
        poll->start(20);
    };

    DialogFileChooser chooser;
    answer(true, 3);
    const auto chosen = chooser.ChooseFiles(nullptr, dir.path().toStdString());
    ASSERT_TRUE(answered);
    EXPECT_EQ(openedIn, QDir(dir.path()).absolutePath());
    EXPECT_EQ(filter, "All Files (*)");
    EXPECT_EQ(listed, (QStringList{"capture.log", "pass one.txt", "station.db"}));
    EXPECT_EQ(filters,
              (QStringList{"All Files (*)", "Text Files (*.txt)", "KISS Files (*.kiss *.kss *.bin)",
                           "SatNOGS Exports (*.csv *.txt)", "Hex Frame Lines (*.hex *.txt)",
                           "Station Archives (*.db *.sqlite *.sqlite3)"}));
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, std::vector<std::string>{log});

    answer(false, 0);
    EXPECT_FALSE(chooser.ChooseFiles(nullptr, std::string()).has_value());
    EXPECT_TRUE(answered);
    EXPECT_EQ(openedIn, QDir::currentPath()) << "without a folder it opens in the working folder";

    answer(true, 2);
    const auto followed = chooser.ChooseOneFile(nullptr, dir.path().toStdString());
    ASSERT_TRUE(answered);
    EXPECT_EQ(listed, (QStringList{"capture.log", "pass one.txt"}));
    EXPECT_EQ(filters, (QStringList{"Capture Logs (*)", "Text Files (*.txt)"}));
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(followed, std::optional<std::string>(log));
}

}  // namespace
}  // namespace orvanta::test
