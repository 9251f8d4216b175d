#pragma once

#include <QDBusConnection>

#include <functional>

class QObject;

// Connects to the session or the system bus on a thread of its own: Qt D-Bus waits for the bus's
// answers while it connects, and a bus that is slow to answer must not hold the caller's thread.
// Then hands the connection (connected or not) to done, on the application's thread, where the
// receiver lives; nothing when the receiver is gone by then. The thread counts among libraryThreadsRunning() while it connects.
void connectToBusAside(QDBusConnection::BusType bus, QObject* receiver,
                       std::function<void(const QDBusConnection& connection)> done);
