#pragma once

#include "core/system/LibraryThreads.h"

#include <QDBusConnection>
#include <QPointer>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

class QObject;

// Runs a call that may wait and cannot be cut short (a bus that is slow to answer, a routing socket
// that stays silent up to its limit) on a thread of its own, so that the caller's thread never
// waits; the thread counts among libraryThreadsRunning() while it runs. Then hands the result to
// done on the application's thread, where the receiver lives; nothing when the receiver is gone
// by then.
template <typename Work, typename Done>
void runAside(QObject* receiver, Work work, Done done);

// Connects to the session or the system bus aside: Qt D-Bus waits for the bus's answers while it
// connects. done gets the connection, connected or not.
void connectToBusAside(QDBusConnection::BusType bus, QObject* receiver,
                       std::function<void(const QDBusConnection& connection)> done);

// Queues the call on the application's thread; nothing once the application object is gone.
void postToApplication(std::function<void()> call);

template <typename Work, typename Done>
void runAside(QObject* receiver, Work work, Done done)
{
    std::thread([guard = QPointer<QObject>(receiver), work = std::move(work), done = std::move(done),
                 counted = std::make_unique<LibraryThread>()]() mutable {
        auto result = work();
        postToApplication([guard, done = std::move(done), result = std::move(result)] {
            if (guard)
                done(result);
        });
        counted.reset();
    }).detach();
}
