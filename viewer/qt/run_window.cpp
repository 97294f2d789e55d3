/*
 * Starts the program's windows. It builds the application with the program icon and desktop name
 * and centres the main window on the primary screen. It then opens the Plots window with the
 * fields asked for, starts loading the logs and runs the event loop until the application quits.
 */
#include "viewer/qt/run_window.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include "viewer/qt/main_window.h"
#include "viewer/qt/plots_window.h"

namespace orvanta {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/orvanta1/orvanta1-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

int RunWindow(Viewer& viewer, const std::vector<std::string>& logs, int argc, char** argv) {
    // QApplication keeps a reference to argc, so this copy must live as long as app does.
    int appArgc = argc;
    QApplication app(appArgc, argv);
    app.setWindowIcon(ProgramIcon());
    // Lets the desktop match the windows to the program's menu entry.
    QGuiApplication::setDesktopFileName(
        QString::fromUtf8(viewer.Profile().ProgramName().data(),
                          static_cast<qsizetype>(viewer.Profile().ProgramName().size())));
    MainWindow window(viewer);
    // Without a primary screen the window keeps the place the window system gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    // The Plots window is filled before the logs start loading, so it shows the asked-for fields
    // as their records arrive.
    if (!viewer.plotKeys.empty()) {
        window.OpenPlots()->ShowFields(viewer.plotKeys);
    }
    if (!logs.empty()) {
        window.LoadAtStart(logs);
    }
    return QApplication::exec();
}

}  // namespace orvanta
