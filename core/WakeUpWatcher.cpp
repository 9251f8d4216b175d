#include "core/WakeUpWatcher.h"

#include <QDBusConnection>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
// Where the system bus listens unless DBUS_SYSTEM_BUS_ADDRESS names another place.
const QString kSystemBusSocket = u"/run/dbus/system_bus_socket"_s;
} // namespace

WakeUpWatcher::WakeUpWatcher(QObject* parent)
    : QObject(parent)
{
}

bool WakeUpWatcher::start()
{
    // Without a bus, Qt D-Bus is not even loaded: a machine without one pays nothing at start-up.
    if (!qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS") && !QFileInfo::exists(kSystemBusSocket))
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    // Bound to logind's name: no other program on the bus can pass for it. The name need not be
    // owned yet; a logind that starts later is heard all the same.
    return bus.connect(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                       u"PrepareForSleep"_s, this, SLOT(prepareForSleep(bool)));
}

void WakeUpWatcher::prepareForSleep(bool goingToSleep)
{
    if (!goingToSleep)
        emit wokeUp();
}
