// The screenshot behind the button "S": the window's client area saved as a bitmap named after
// the capture log, then handed to the image converter, which makes a PNG of it beside the
// bitmap. The window supplies what the screenshot touches, so this knows no window class.
#pragma once

#include <QtCore/qglobal.h>
#include <functional>
#include <string>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace orvanta {

struct ScreenshotContext {
    // The area copied into the picture (no title or menu bar). It also owns the converter's
    // report: once it is gone, a conversion that ends reports nothing.
    QWidget* clientArea = nullptr;
    std::string imagePath;    // directory of the bitmap, with a final separator
    std::string currentPath;  // the capture log last loaded; empty before any
    std::string programDir;   // where the converter is looked for first
    // Hides (true) or shows again (false) the controls that must not be in the picture.
    std::function<void(bool hidden)> hideControls;
    // Sets the status line.
    std::function<void(const std::string& text)> setStatus;
};

// Takes the screenshot: hides the controls, lets the window repaint, saves the client area as
// a bitmap, shows the controls again and starts the converter without waiting for it. The
// status line tells each outcome; a missing converter brings up the message box.
void TakeScreenshot(const ScreenshotContext& context);

// The message box of a converter that cannot be found or started.
void ShowConverterNotFound(QWidget* parent);

}  // namespace orvanta
