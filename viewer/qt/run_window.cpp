#include "viewer/qt/run_window.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include "viewer/qt/main_window.h"

namespace orvanta {

int RunWindow(Viewer& viewer, const std::vector<std::string>& logs, int argc, char** argv) {
    int appArgc = argc;
    QApplication app(appArgc, argv);
    MainWindow window(viewer);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    if (!logs.empty()) {
        window.LoadAtStart(logs);
    }
    return QApplication::exec();
}

}  // namespace orvanta
