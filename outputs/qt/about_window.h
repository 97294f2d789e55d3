// The About window "Info": program name, maker, version and date, a picture and a disclaimer.
#pragma once

#include <QtCore/QString>

#include "core/telemetry_profile.h"

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace orvanta {

// "Version " + version + four spaces + "(" + date + ")".
QString AboutVersionText(const WindowLayout& layout);

// Shows the About window without blocking the main window. While one is open it is brought
// to the front instead; after the user closes it the next call builds it anew.
void ShowAboutWindow(QWidget* mainWindow, const WindowLayout& layout);

}  // namespace orvanta
