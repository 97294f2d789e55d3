// A desktop notification through the freedesktop notification service on the session bus,
// when a session bus is there and the build has Qt DBus; otherwise nothing. Never blocks.
#pragma once

#include <QtCore/QString>

namespace orvanta {

// Sends the notice; false when there is no session bus to send it on (or no Qt DBus).
bool SendDesktopNotice(const QString& application, const QString& summary, const QString& body);

}  // namespace orvanta
