#pragma once

#include "core/system/NetworkState.h"

#include <QObject>

#include <optional>

class QSocketNotifier;
class QTimer;

// Listens to the kernel's news of addresses and routes. News comes in bursts (an interface that
// comes up brings several messages): once a burst has been quiet for a second, but no later than
// shortly before 2 s after its first message, the watcher reads the addresses and default routes
// afresh and reports a change when they differ from before. Repeated news that changes nothing
// (an IPv6 lifetime refresh) reports nothing. Made and used on the GUI thread; the state is read
// aside (runAside), as a routing socket may keep a reader waiting up to its 1 s limit. With
// nothing happening it wakes nobody.
class NetworkChangeWatcher : public QObject {
    Q_OBJECT

public:
    explicit NetworkChangeWatcher(QObject* parent = nullptr);
    ~NetworkChangeWatcher() override;

    // Opens the routing socket and reads the state to compare with. False where the kernel
    // offers no routing socket: the watcher then stays silent.
    bool start();

    // Reads afresh, not from the last burst, whether there is a default route: defaultRouteRead.
    void readDefaultRoute();

signals:
    void networkChanged(bool hasDefaultRoute);
    void defaultRouteRead(bool hasDefaultRoute);

private:
    void readNews();
    void burstEnded();
    void readState(bool atStart);
    void stateRead(const std::optional<NetworkState>& now, bool atStart);

    int m_socket = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_quiet = nullptr;    // restarted by every message of a burst
    QTimer* m_longest = nullptr;  // started by its first message
    // The state to compare with; none until the first reading is in.
    std::optional<NetworkState> m_state;
    int m_readings = 0;  // so that a reading overtaken by a later one is not taken
};
