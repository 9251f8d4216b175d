#pragma once

#include <QObject>

class NetworkChangeWatcher;
class QTimer;
class WakeUpWatcher;

// When a cycle should come before the interval is up, because the way out may have changed: the
// machine's addresses or default routes changed, or it woke from sleep. After a wake-up it waits
// for a default route, at most 10 s, so that a network that is still being joined is not reported
// as a lost connection; a change of the network meanwhile waits with it. Made and used on the
// GUI thread; writes nothing to the event log.
class EarlyCycleTriggers : public QObject {
    Q_OBJECT

public:
    explicit EarlyCycleTriggers(QObject* parent = nullptr);

    // Starts listening; whatever the machine does not offer (a routing socket, a system bus,
    // logind) stays silently off.
    void start();

signals:
    void cycleWanted();

private:
    void networkChanged();
    void wokeUp();

    NetworkChangeWatcher* m_network = nullptr;
    WakeUpWatcher* m_wakeUp = nullptr;
    QTimer* m_routeWait = nullptr;  // runs from a wake-up without a default route
};
