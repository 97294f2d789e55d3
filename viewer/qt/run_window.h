// Runs a program's main window: the application object, the window centred on the screen,
// the logs named on the command line loaded at start, then the event loop.
#pragma once

#include <string>
#include <vector>

#include "viewer/viewer.h"

namespace orvanta {

// Returns the application's exit code.
int RunWindow(Viewer& viewer, const std::vector<std::string>& logs, int argc, char** argv);

}  // namespace orvanta
