#include "core/system/WakeUpWatcher.h"

#include "core/system/Aside.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
// Where the system bus listens unless DBUS_SYSTEM_BUS_ADDRESS names another place.
const QString kSystemBusSocket = u"/run/dbus/system_bus_socket"_s;
const QString kLogind = u"org.freedesktop.login1"_s;
const QString kBusDriver = u"org.freedesktop.DBus"_s;
const QString kBusDriverPath = u"/org/freedesktop/DBus"_s;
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
    connectToBusAside(QDBusConnection::SystemBus, this, [this](const QDBusConnection& bus) { listen(bus); });
    return true;
}

// Any sender on both signals: naming logind or the bus as the sender here would have Qt ask the bus
// for the name's owner and wait for the answer. The slots check the sender instead, and logind's
// owner is asked for without waiting; a logind that starts later is heard all the same.
void WakeUpWatcher::listen(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return;
    QDBusConnection connection = bus;
    connection.connect(QString(), u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                       u"PrepareForSleep"_s, this, SLOT(prepareForSleep(bool, QDBusMessage)));
    connection.connect(QString(), kBusDriverPath, kBusDriver, u"NameOwnerChanged"_s, {kLogind}, QString(), this,
                       SLOT(nameOwnerChanged(QString, QString, QString, QDBusMessage)));
    QDBusMessage ask = QDBusMessage::createMethodCall(kBusDriver, kBusDriverPath, kBusDriver, u"GetNameOwner"_s);
    ask << kLogind;
    auto* call = new QDBusPendingCallWatcher(connection.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &WakeUpWatcher::ownerAnswered);
}

void WakeUpWatcher::ownerAnswered(QDBusPendingCallWatcher* call)
{
    const QDBusPendingReply<QString> reply = *call;
    call->deleteLater();
    // A change of owner that came first is newer.
    if (!reply.isError() && !m_ownerChanged)
        m_logind = reply.value();
}

void WakeUpWatcher::nameOwnerChanged(const QString& name, const QString&, const QString& newOwner,
                                     const QDBusMessage& message)
{
    // Only the bus itself sends as org.freedesktop.DBus.
    if (message.service() == kBusDriver && name == kLogind) {
        m_logind = newOwner;
        m_ownerChanged = true;
    }
}

void WakeUpWatcher::prepareForSleep(bool goingToSleep, const QDBusMessage& message)
{
    if (!goingToSleep && !m_logind.isEmpty() && message.service() == m_logind)
        emit wokeUp();
}
