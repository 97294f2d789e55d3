// Runs a program's main window: the application object, the window centred on the screen,
// the logs named on the command line loaded at start, then the event loop.
#pragma once

#include <QtGui/QIcon>
#include <string>
#include <vector>

#include "viewer/viewer.h"

namespace orvanta {

// The program icon in every size it is drawn in (from packaging/icons).
QIcon ProgramIcon();

// Returns the application's exit code.
int RunWindow(Viewer& viewer, const std::vector<std::string>& logs, int argc, char** argv);

}  // namespace orvanta
