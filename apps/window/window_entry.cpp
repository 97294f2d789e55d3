// The entry point of the window module: the main window of viewer/qt on the viewer that the
// program made for its profile.
#include "apps/common/run_program.h"
#include "apps/window/window_module.h"
#include "viewer/qt/run_window.h"

#ifdef _WIN32
#define ORVANTA_WINDOW_EXPORT __declspec(dllexport)
#else
#define ORVANTA_WINDOW_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ORVANTA_WINDOW_EXPORT int orvanta1_run_window(orvanta::Viewer& viewer,
                                                         const std::vector<std::string>& logs,
                                                         int argc, char** argv) {
    return orvanta::RunWindow(viewer, logs, argc, argv);
}

namespace {

// The loader calls the entry point as a WindowRunner: the two must stay alike.
[[maybe_unused]] constexpr orvanta::WindowRunner kEntryIsAWindowRunner = &orvanta1_run_window;

}  // namespace
