// The button "S" of both main windows on the offscreen platform: conf.ini read at start, the
// client area saved as a bitmap, the real converter (or a failing or missing one) started on
// it, and what the status line and the message box say. Paths hold blanks throughout.
#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "outputs/settings/screenshot_name.h"
#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "viewer/qt/main_window.h"
#include "viewer/viewer.h"

namespace orvanta {
namespace {

// The window grey at full alpha; in a picture with transparency, this is the colour that must come
// out transparent.
constexpr QRgb kWindowGrey = 0xFFF0F0F0;

// What the box watcher noted about each message box before answering it.
struct BoxSeen {
    QString text, title;
    QMessageBox::Icon icon;
};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

bool Exists(const std::string& path) {
    return QFileInfo::exists(Q(path));
}

// Pixels of `shot` within `area` that differ from what the client area shows with both
// controls hidden. In a picture with transparency the window grey must be transparent and every
// other colour opaque; colours may lie `tolerance` away per channel.
int Mismatches(const QImage& shot, const QImage& reference, const QRect& area, int tolerance) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb want = reference.pixel(x, y);
            const QRgb got = shot.pixel(x, y);
            if (shot.hasAlphaChannel()) {
                // OR-ing in full alpha lets a reference pixel match the grey whatever alpha it
                // carries.
                const bool grey = (want | 0xFF000000) == kWindowGrey;
                // A pixel fails when its transparency disagrees with whether the reference is
                // grey; grey pixels that are correctly transparent have no colour to compare.
                if (grey != (qAlpha(got) == 0)) {
                    ++count;
                    continue;
                }
                if (grey) {
                    continue;
                }
            }
            // Each channel may differ by at most tolerance; 0 demands an exact match, and the PNG
            // test allows 24 for its reduced colours.
            if (std::abs(qRed(got) - qRed(want)) > tolerance ||
                std::abs(qGreen(got) - qGreen(want)) > tolerance ||
                std::abs(qBlue(got) - qBlue(want)) > tolerance) {
                ++count;
            }
        }
    }
    return count;
}

class ScreenshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An invalid QTemporaryDir means no directory was created, and every path below depends on
        // it.
        ASSERT_TRUE(root_.isValid());
        programDir_ = MakeDir("program dir");
        logDir_ = MakeDir("capture logs");
        // Answers every message box as a user would, and notes what it said.
        QObject::connect(&boxWatch_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            boxes_.push_back({box->text(), box->windowTitle(), box->icon()});
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ok != nullptr ? ok->click() : box->reject();
        });
        boxWatch_.start(20);
    }

    // Creates the directory under the temporary root, whose own name holds a blank, so every path
    // made here contains blanks.
    std::string MakeDir(const QString& name) {
        EXPECT_TRUE(QDir(root_.path()).mkpath(name));
        return (root_.path() + "/" + name).toStdString();
    }
    // Files land in the program directory handed to the Viewer, where conf.ini and the converter
    // are looked for. With executable set, the owner's execute bit is added so a script can be
    // started.
    void WriteProgramFile(const char* name, const QByteArray& bytes, bool executable = false) {
        QFile file(Q(programDir_ + "/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (executable) {
            file.setPermissions(file.permissions() | QFile::ExeOwner);
        }
    }
    // A link puts the built converter into the program directory without copying it.
    void InstallRealConverter() {
        ASSERT_TRUE(QFile::link(QStringLiteral(ORVANTA_BINARY_DIR "/bin/nconvert"),
                                Q(programDir_ + "/nconvert")));
    }

    // Any conf.ini must already be in the program directory, since it is read at start. The window
    // must be exposed before the tests click or grab it.
    void Start(const TelemetryProfile& profile) {
        viewer_ = std::make_unique<Viewer>(profile, '.', programDir_);
        window_ = std::make_unique<MainWindow>(*viewer_);
        window_->onExit = [] {};
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Copies a bundled sample into the log directory under a name with a blank and loads it.
    std::string LoadSample(const char* sample) {
        const std::string log = logDir_ + "/pass one.txt";
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORVANTA_SOURCE_DIR "/samples/") + sample, Q(log)));
        // The spy exists before loading, so a BatchFinished sent during LoadAtStart is counted;
        // wait covers one that comes later.
        QSignalSpy finished(window_.get(), &MainWindow::BatchFinished);
        window_->LoadAtStart({log});
        EXPECT_TRUE(finished.count() > 0 || finished.wait(20000));
        EXPECT_EQ(viewer_->currentPath, log);
        return log;
    }

    template <typename T>
    T* Child(const char* name) {
        T* child = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QPushButton* Command1() { return Child<QPushButton>("Command1"); }
    QCheckBox* Check1() { return Child<QCheckBox>("Check1"); }
    // The whole status text; the line shows it elided when it is longer than the line.
    std::string Status() { return Child<QLineEdit>("Text4")->toolTip().toStdString(); }
    void ClickS() { QTest::mouseClick(Command1(), Qt::LeftButton); }
    // Waits up to 20 s for the status to leave a known text. This is how the tests learn that the
    // converter, which the window does not wait for, has finished.
    bool WaitForStatusOtherThan(const std::string& text) {
        return QTest::qWaitFor([&] { return Status() != text; }, 20000);
    }

    QWidget* Client() { return window_->centralWidget(); }
    // Maps the widget's top-left into client coordinates, the ones a client grab uses.
    QRect InClient(QWidget* widget) {
        return {widget->mapTo(Client(), QPoint(0, 0)), widget->size()};
    }
    // Both controls are made visible again after each grab. Converting to RGB32 drops alpha, so
    // grabs compare by colour alone.
    QImage GrabClient(bool controlsShown) {
        Command1()->setVisible(controlsShown);
        Check1()->setVisible(controlsShown);
        QImage image = Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        Command1()->setVisible(true);
        Check1()->setVisible(true);
        return image;
    }
    // Neither control is in the picture: where they stand it shows what lies behind them, and
    // there the window with the controls would look different.
    void ExpectControlsAbsent(const QImage& shot, int tolerance) {
        const QImage hidden = GrabClient(false);
        const QImage shown = GrabClient(true);
        for (QWidget* control :
             {static_cast<QWidget*>(Command1()), static_cast<QWidget*>(Check1())}) {
            const QRect area = InClient(control);
            // Shows first that the area would differ if a control were drawn there, so the check
            // that follows can really detect one.
            EXPECT_GT(Mismatches(shown, hidden, area, 0), 0) << control->objectName().toStdString();
            EXPECT_EQ(Mismatches(shot, hidden, area, tolerance), 0)
                << control->objectName().toStdString() << " shows in the picture";
        }
    }
    void ExpectControlsShown() {
        EXPECT_TRUE(Command1()->isVisible());
        EXPECT_TRUE(Check1()->isVisible());
    }

    QTemporaryDir root_{QDir::tempPath() + "/orvanta shot XXXXXX"};
    std::string programDir_, logDir_;
    QTimer boxWatch_;
    std::vector<BoxSeen> boxes_;
    std::unique_ptr<Viewer> viewer_;
    std::unique_ptr<MainWindow> window_;
};

// One row per program: its name, its profile and a bundled sample log.
struct ProgramCase {
    const char* name;
    const TelemetryProfile* profile;
    const char* sample;
};

// Lets gtest print a case by its program name.
void PrintTo(const ProgramCase& c, std::ostream* out) {
    *out << c.name;
}

// Objects at namespace scope, so the pointers in the test cases stay valid for the whole run.
const BeaconProfile kBeacon;
const AdcsProfile kAdcs;

class ScreenshotEndToEndTest : public ScreenshotTest,
                               public ::testing::WithParamInterface<ProgramCase> {};

// conf.ini holds a comment line, a lower-case key with blanks around =, and SCREENSHOT=yes. The
// bitmap must land where image_path points, then become a PNG, and be removed.
TEST_P(ScreenshotEndToEndTest, ClickOnSLeavesAPngOfTheClientAreaWhereConfIniSays) {
    InstallRealConverter();
    const std::string shots = MakeDir("shots here");
    WriteProgramFile("conf.ini", QByteArray("# where the pictures go\nimage_path = ") +
                                     QByteArray::fromStdString(shots) + "\nSCREENSHOT=yes\n");
    Start(*GetParam().profile);
    LoadSample(GetParam().sample);
    // Both names come from the loaded log, pass one, with its blank kept.
    const std::string bitmap = shots + "/pass one.bmp";
    const std::string png = shots + "/pass one.png";

    ClickS();
    // The window does not wait for the converter.
    EXPECT_EQ(Status(), bitmap + " saved");
    ExpectControlsShown();
    ASSERT_TRUE(WaitForStatusOtherThan(bitmap + " saved"));
    EXPECT_EQ(Status(), png + " converted and saved");
    EXPECT_FALSE(Exists(bitmap));
    EXPECT_TRUE(boxes_.empty());
    ExpectControlsShown();

    QImageReader reader(Q(png));
    EXPECT_EQ(reader.format(), "png");
    const QImage picture = reader.read();
    ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(picture.size(), Client()->size());
    QSet<QRgb> colours;
    int transparent = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            colours.insert(pixel);
            transparent += qAlpha(pixel) == 0 ? 1 : 0;
        }
    }
    // At most 256 colours and over a quarter of the pixels transparent: the PNG uses a palette
    // with the window grey made transparent.
    EXPECT_LE(colours.size(), 256);
    EXPECT_GT(transparent, picture.width() * picture.height() / 4) << "the window grey";
    // The whole picture, but for the status line, is the window without the two controls.
    const QImage hidden = GrabClient(false);
    const QRect status = InClient(Child<QLineEdit>("Text4"));
    int wrong = 0;
    // The status line's text has changed since the picture was taken, so only the bands above and
    // below it are compared.
    for (const QRect& band :
         {QRect(0, 0, picture.width(), status.top()),
          QRect(0, status.bottom() + 1, picture.width(), picture.height() - status.bottom() - 1)}) {
        wrong += Mismatches(picture, hidden, band, 24);
    }
    EXPECT_EQ(wrong, 0);
    ExpectControlsAbsent(picture, 24);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ScreenshotEndToEndTest,
                         ::testing::Values(ProgramCase{"beacon", &kBeacon, "beacon_pass.txt"},
                                           ProgramCase{"adcs", &kAdcs, "adcs_pass.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The script writes each argument on its own line to a file beside itself, complains on stderr and
// exits with 3. The test can then check both the arguments and how the failure is reported.
TEST_F(ScreenshotTest, FailingConverterKeepsTheBitmapAndSaysSo) {
    // Notes its arguments one a line, complains and fails.
    WriteProgramFile("nconvert",
                     "#!/bin/sh\n"
                     "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                     "echo 'nconvert: cannot read this bitmap' >&2\n"
                     "exit 3\n",
                     true);
    Start(kBeacon);
    LoadSample("beacon_pass.txt");
    // Without conf.ini, the bitmap goes to the program directory.
    const std::string bitmap = programDir_ + "/pass one.bmp";

    ClickS();
    EXPECT_EQ(Status(), bitmap + " saved");
    ASSERT_TRUE(WaitForStatusOtherThan(bitmap + " saved"));
    // The status names the PNG, the exit code and the converter's error output.
    EXPECT_EQ(Status(), "conversion to " + programDir_ +
                            "/pass one.png failed: exit code 3, nconvert: cannot read this bitmap");
    ExpectControlsShown();
    EXPECT_TRUE(boxes_.empty());

    // One argument each, the path with its blanks whole.
    QFile arguments(Q(programDir_ + "/arguments"));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    std::string expected;
    // ConverterArguments gives the argument list; one line per argument shows the path with blanks
    // arrived as a single argument.
    for (const std::string& argument : ConverterArguments(bitmap)) {
        expected += argument + "\n";
    }
    EXPECT_EQ(arguments.readAll().toStdString(), expected);

    const QImage kept(Q(bitmap), "BMP");
    ASSERT_FALSE(kept.isNull()) << "the bitmap is kept";
    EXPECT_EQ(kept.size(), Client()->size());
    // The kept bitmap is lossless, so the controls must be absent with tolerance 0.
    ExpectControlsAbsent(kept, 0);
}

TEST_F(ScreenshotTest, ConverterMissingOrUnableToStartBringsUpTheMessageBox) {
    // Restores PATH when the test ends, even when a failed ASSERT returns early.
    struct SearchPathRestored {
        QByteArray saved = qgetenv("PATH");
        ~SearchPathRestored() { qputenv("PATH", saved); }
    } searchPath;
    // PATH names only an empty directory, so no converter can be found on the search path.
    qputenv("PATH", Q(MakeDir("empty bin")).toLocal8Bit());
    Start(kBeacon);
    LoadSample("beacon_pass.txt");
    const std::string bitmap = programDir_ + "/pass one.bmp";

    struct Case {
        const char* name;
        QByteArray converter;  // empty: there is none
    };
    // The first case writes no converter. The second writes a script whose interpreter does not
    // exist, and it stays in place afterwards. Both must raise the same box.
    for (const Case& c : {Case{"none in the program's directory or on the search path", {}},
                          Case{"one that cannot be started", "#!/no/such/interpreter\n"}}) {
        SCOPED_TRACE(c.name);
        if (!c.converter.isEmpty()) {
            WriteProgramFile("nconvert", c.converter, true);
        }
        // The bitmap is removed each time, so Exists below shows this click saved it again.
        QFile::remove(Q(bitmap));
        boxes_.clear();
        ClickS();
        // The watcher fills boxes_ while qWaitFor runs the event loop; 10 s bounds the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 10000));
        ASSERT_EQ(boxes_.size(), 1U);
        EXPECT_EQ(boxes_[0].text, "nconvert.exe not found");
        EXPECT_EQ(boxes_[0].title, "Error");
        EXPECT_EQ(boxes_[0].icon, QMessageBox::Information);
        EXPECT_EQ(Status(), bitmap + " saved");
        EXPECT_TRUE(Exists(bitmap));
        ExpectControlsShown();
    }
}

TEST_F(ScreenshotTest, ImagePathThatDoesNotExistIsNamedWithTheReason) {
    InstallRealConverter();
    const std::string missing = (root_.path() + "/no such dir").toStdString();
    WriteProgramFile("conf.ini", "IMAGE_PATH=" + QByteArray::fromStdString(missing) + "\r\n");
    Start(kAdcs);
    LoadSample("adcs_pass.txt");

    ClickS();
    const std::string head = missing + "/pass one.bmp has not been saved: ";
    // Only the head is fixed; the reason after it comes from the system, so the test only checks
    // that one is there.
    EXPECT_EQ(Status().substr(0, head.size()), head);
    EXPECT_GT(Status().size(), head.size()) << "a reason";
    ExpectControlsShown();
    EXPECT_TRUE(boxes_.empty());
    // Saving must not create the missing directory.
    EXPECT_FALSE(Exists(missing));
}

TEST_F(ScreenshotTest, BeforeAnyLogOnlyNoInputFileIsSaid) {
    InstallRealConverter();
    Start(kBeacon);
    ClickS();
    EXPECT_EQ(Status(), "no input file");
    ExpectControlsShown();
    EXPECT_TRUE(boxes_.empty());
    // With no log loaded nothing is saved, so the program directory holds only the converter link.
    EXPECT_EQ(QDir(Q(programDir_)).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{"nconvert"});
}

TEST_F(ScreenshotTest, ConfIniCanHideTheButtonForTheWholeRun) {
    // The later line, NO in capitals, overrides the earlier yes, so the button is hidden while
    // Check1 stays shown.
    WriteProgramFile("conf.ini", "SCREENSHOT = yes\nSCREENSHOT=NO\n");
    Start(kBeacon);
    EXPECT_FALSE(Command1()->isVisible());
    EXPECT_TRUE(Check1()->isVisible());
    LoadSample("beacon_pass.txt");
    // Loading a log must not bring the button back; the setting holds for the whole run.
    EXPECT_FALSE(Command1()->isVisible()) << "loading a log shows it again";
}

}  // namespace
}  // namespace orvanta
