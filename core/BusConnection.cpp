#include "core/BusConnection.h"

#include "core/LibraryThreads.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <thread>

void connectToBusAside(QDBusConnection::BusType bus, QObject* receiver,
                       std::function<void(const QDBusConnection& connection)> done)
{
    std::thread([bus, guard = QPointer<QObject>(receiver), done = std::move(done),
                 counted = std::make_unique<LibraryThread>()]() mutable {
        const QDBusConnection connection =
            bus == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
        // The receiver's thread takes it from the application's queue: the receiver itself may be
        // gone before the call is queued.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, [guard, done = std::move(done), connection] {
                if (guard)
                    done(connection);
            }, Qt::QueuedConnection);
        }
        counted.reset();
    }).detach();
}
