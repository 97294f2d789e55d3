// The About window "Info": one modeless instance, its texts, and a fresh window after close.
#include <map>
#include <string>

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include "core/telemetry_profile.h"
#include "outputs/qt/about_window.h"

namespace orvanta {
namespace {

// Only the version and date matter to these tests; the rest of the layout keeps its defaults.
WindowLayout LayoutOf(const std::string& version, const std::string& date) {
    WindowLayout layout;
    layout.aboutVersion = version;
    layout.aboutDate = date;
    return layout;
}

// Windows are found by object name among visible top-level widgets, so a closed window still
// awaiting deletion is not counted.
QList<QWidget*> OpenInfoWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "Info" && widget->isVisible()) {
            windows.append(widget);
        }
    }
    return windows;
}

// Keyed by object name, the map lets two windows' texts be compared as a whole; a later label with
// the same name overwrites an earlier one.
std::map<QString, QString> LabelTexts(const QWidget* window) {
    std::map<QString, QString> texts;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        texts[label->objectName()] = label->text();
    }
    return texts;
}

// A closed Info window is deleted later; delivering the posted DeferredDelete events destroys it
// now, so the next test starts with none.
void CloseInfoWindows() {
    for (QWidget* window : OpenInfoWindows()) {
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AboutWindowTest : public ::testing::Test {
  protected:
    // The main window must be on screen before each test, since Info opens over it and the tests
    // wait on which window is active.
    void SetUp() override {
        mainWindow.setWindowTitle("main");
        mainWindow.resize(400, 300);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    }
    void TearDown() override { CloseInfoWindows(); }

    QWidget mainWindow;
    const WindowLayout beacon = LayoutOf("0.4", "17 July 2017");
};

// Asking for Info while it is open must bring the same window to the front, not open a second one.
// With no active modal widget, the main window can take focus in between.
TEST_F(AboutWindowTest, InfoTwiceLeavesOneWindowInFront) {
    ShowAboutWindow(&mainWindow, beacon);
    ASSERT_EQ(OpenInfoWindows().size(), 1);
    QWidget* info = OpenInfoWindows().front();
    ASSERT_TRUE(QTest::qWaitFor([info] { return QApplication::activeWindow() == info; }));

    // The main window stays usable: the user works in it, then asks for Info again.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &mainWindow; }));
    ShowAboutWindow(&mainWindow, beacon);

    ASSERT_EQ(OpenInfoWindows().size(), 1);
    EXPECT_EQ(OpenInfoWindows().front(), info);
    EXPECT_TRUE(QTest::qWaitFor([info] { return QApplication::activeWindow() == info; }));
}

TEST_F(AboutWindowTest, VersionTextHasFourSpacesBeforeTheDate) {
    struct Case {
        std::string version, date;
        QString text;
    };
    // The text is Version, the version, four blanks, then the date in brackets. AboutVersionText
    // must give the same text the label shows.
    for (const Case& c : {Case{"0.1", "27 June 2016", "Version 0.1    (27 June 2016)"},
                          Case{"0.4", "17 July 2017", "Version 0.4    (17 July 2017)"}}) {
        SCOPED_TRACE(c.version);
        ShowAboutWindow(&mainWindow, LayoutOf(c.version, c.date));
        ASSERT_EQ(OpenInfoWindows().size(), 1);
        const auto* label = OpenInfoWindows().front()->findChild<QLabel*>("Label2");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.text);
        // The label must sit in Frame1, so a change of parent is caught too.
        EXPECT_EQ(label->parentWidget()->objectName(), "Frame1");
        EXPECT_EQ(AboutVersionText(LayoutOf(c.version, c.date)), c.text);
        CloseInfoWindows();
    }
}

TEST_F(AboutWindowTest, WindowShowsItsTextsReadably) {
    ShowAboutWindow(&mainWindow, beacon);
    ASSERT_EQ(OpenInfoWindows().size(), 1);
    QWidget* info = OpenInfoWindows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(info));

    EXPECT_EQ(info->windowTitle(), "Info");
    // Equal minimum and maximum sizes fix the window at this size.
    EXPECT_EQ(info->size(), QSize(574, 283));
    EXPECT_EQ(info->minimumSize(), info->maximumSize());
    const Qt::WindowFlags flags = info->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    // Each lookup streams the sought name into the failure, so a missing label is reported by
    // name.
    const auto label = [info](const char* name) {
        auto* found = info->findChild<QLabel*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    EXPECT_EQ(label("Label1")->text(), "Orvanta-1 Telemetry Decoder");
    EXPECT_EQ(label("Label8")->text(), "Nortavel");
    EXPECT_TRUE(label("Label8")->font().bold());
    EXPECT_EQ(label("Label6")->text(), "Homepage:");
    EXPECT_EQ(label("Label7")->text(), "e-mail:");
    EXPECT_TRUE(label("Label4")->text().endsWith("example.org"));
    EXPECT_TRUE(label("Label5")->text().endsWith("@example.org"));
    // Both contact lines are styled as links: underlined and in pure blue.
    for (const char* link : {"Label4", "Label5"}) {
        EXPECT_TRUE(label(link)->font().underline()) << link;
        EXPECT_EQ(label(link)->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << link;
    }
    EXPECT_FALSE(label("Label3")->text().isEmpty());
    EXPECT_FALSE(label("Label10")->text().isEmpty());
    EXPECT_TRUE(label("Label11")->wordWrap());
    EXPECT_GT(label("Label11")->text().size(), 100);
    EXPECT_EQ(label("Label11")->palette().color(QPalette::WindowText), QColor(128, 128, 128));

    // Every text fits its label at a readable size; none is cut off.
    for (const QLabel* text : info->findChildren<QLabel*>()) {
        if (text->objectName() == "Image1") {
            continue;
        }
        SCOPED_TRACE(text->objectName().toStdString());
        const QFontMetricsF metrics(text->font());
        EXPECT_GE(text->font().pointSizeF(), 7.0);
        if (text->wordWrap()) {
            EXPECT_LE(
                metrics.boundingRect(QRectF(text->contentsRect()), Qt::TextWordWrap, text->text())
                    .height(),
                text->height());
        } else {
            EXPECT_LE(metrics.horizontalAdvance(text->text()), text->width());
        }
    }

    // White window, and a picture with something drawn in it.
    const QImage shot = info->grab().toImage();
    // The point (240, 140) lies left of the picture, which starts at x 264, so it shows the
    // window's own background.
    EXPECT_EQ(QColor(shot.pixel(240, 140)), QColor(Qt::white));
    const QLabel* image = label("Image1");
    EXPECT_EQ(image->geometry(), QRect(264, 8, 307, 175));
    const QImage picture = image->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    // Two pixels that differ show the pixmap is not one flat colour.
    EXPECT_NE(picture.pixel(10, 10), picture.pixel(150, 170));

    // The shot is saved only when a directory is named, so a normal run writes no file.
    const QString dir = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        shot.save(QDir(dir).filePath("about_window.png"));
    }
}

// A QPointer turns null once its widget is deleted, which shows that closing destroys the window
// instead of hiding it.
TEST_F(AboutWindowTest, ClosingAndReopeningGivesANewWindowWithTheSameTexts) {
    ShowAboutWindow(&mainWindow, beacon);
    QPointer<QWidget> first = OpenInfoWindows().front();
    const auto texts = LabelTexts(first);

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(mainWindow.isVisible());

    ShowAboutWindow(&mainWindow, beacon);
    ASSERT_EQ(OpenInfoWindows().size(), 1);
    QPointer<QWidget> second = OpenInfoWindows().front();
    EXPECT_EQ(LabelTexts(second), texts);

    // Info chosen again before the closed window is gone: a new window, not the closing one.
    second->close();
    ShowAboutWindow(&mainWindow, beacon);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    ASSERT_EQ(OpenInfoWindows().size(), 1);
    EXPECT_EQ(LabelTexts(OpenInfoWindows().front()), texts);
}

TEST_F(AboutWindowTest, EscapeClosesIt) {
    ShowAboutWindow(&mainWindow, beacon);
    ASSERT_EQ(OpenInfoWindows().size(), 1);
    QPointer<QWidget> info = OpenInfoWindows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(info));
    // Escape closes the window, after which it is deleted like any closed Info window and the main
    // window stays up.
    QTest::keyClick(info, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(info.isNull());
    EXPECT_TRUE(OpenInfoWindows().isEmpty());
    EXPECT_TRUE(mainWindow.isVisible());
}

}  // namespace
}  // namespace orvanta
