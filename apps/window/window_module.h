// The main window is a module of its own (liborvanta1_window.so beside the programs), loaded
// only when a program opens its window: the headless runs never load Qt.
#pragma once

#include <string>
#include <vector>

#include "viewer/viewer.h"

namespace orvanta {

// The module's one export (apps/window/window_entry.cpp): a function with C linkage and the
// signature of WindowRunner.
inline constexpr char kWindowEntryPoint[] = "orvanta1_run_window";

inline constexpr char kNoDisplay[] =
    "no display to open the window on; use --csv, --tlm or --summary, or set DISPLAY";

// A WindowRunner for RunProgram: loads the window module from viewer.moduleDir
// and hands over to its entry point. When the module cannot be loaded or lacks the entry point
// it says why on standard error ("<program>: the window cannot be opened: <reason>") and
// returns kExitFailure. Without a display to show the window on (see display_probe.h) it
// says so ("<program>: " kNoDisplay) and returns kExitFailure before loading anything.
int RunWindowModule(Viewer& viewer, const std::vector<std::string>& logs, int argc, char** argv);

}  // namespace orvanta
