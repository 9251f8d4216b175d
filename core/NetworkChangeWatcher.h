#pragma once

#include "core/NetworkState.h"

#include <QObject>

class QSocketNotifier;
class QTimer;

// Listens to the kernel's news of addresses and routes. News comes in bursts (an interface that
// comes up brings several messages): once a burst has been quiet for a second, but no later than
// shortly before 2 s after its first message, the watcher reads the addresses and default routes
// afresh and reports a change when they differ from before. Repeated news that changes nothing
// (an IPv6 lifetime refresh) reports nothing. Made and used on the GUI thread; with nothing
// happening it wakes nobody.
class NetworkChangeWatcher : public QObject {
    Q_OBJECT

public:
    explicit NetworkChangeWatcher(QObject* parent = nullptr);
    ~NetworkChangeWatcher() override;

    // Opens the routing socket and reads the state to compare with. False where the kernel
    // offers no routing socket: the watcher then stays silent.
    bool start();

    // Read afresh, not from the last burst.
    bool hasDefaultRoute() const;

signals:
    void networkChanged();

private:
    void readNews();
    void burstEnded();

    int m_socket = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_quiet = nullptr;    // restarted by every message of a burst
    QTimer* m_longest = nullptr;  // started by its first message
    NetworkState m_state;
};
