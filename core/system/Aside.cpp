/*
 * Moves work between threads: the bus is connected on a thread of its own, and results return
 * through the application's event queue.
 */
#include "core/system/Aside.h"

#include <QCoreApplication>

void connectToBusAside(QDBusConnection::BusType bus, QObject* receiver,
                       std::function<void(const QDBusConnection& connection)> done)
{
    runAside(
        receiver,
        [bus] { return bus == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus(); },
        std::move(done));
}

void postToApplication(std::function<void()> call)
{
    // Queued even from the application's own thread, so call never runs inside this function.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}
