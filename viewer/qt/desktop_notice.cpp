#include "viewer/qt/desktop_notice.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QVariantMap>

#ifdef ORVANTA_HAVE_DBUS
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#endif

namespace orvanta {

bool SendDesktopNotice(const QString& application, const QString& summary, const QString& body) {
#ifdef ORVANTA_HAVE_DBUS
    // Without a session bus of the user's, none is started for a notice.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus"))))) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << application << 0U << QStringLiteral("orvanta1") << summary << body << QStringList()
         << QVariantMap() << -1;
    // No answer is waited for: a bus without the service answers with an error nobody reads.
    return bus.send(call);
#else
    (void)application;
    (void)summary;
    (void)body;
    return false;
#endif
}

}  // namespace orvanta
