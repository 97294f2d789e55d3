// Whether the window has somewhere to show, found out before the window module (and Qt,
// which aborts the program when it cannot open its display) is loaded: the platform the user
// asked for in QT_QPA_PLATFORM, or else an X display (DISPLAY) or a Wayland display
// (WAYLAND_DISPLAY) whose server accepts a connection. The probe only connects to the
// server's socket and closes it again; it links no window-system library. A `platform` given
// on the command line (-platform) takes the place of QT_QPA_PLATFORM.
#pragma once

#include <string_view>

namespace orvanta {

bool DisplayAvailable(std::string_view platform = {});

}  // namespace orvanta
