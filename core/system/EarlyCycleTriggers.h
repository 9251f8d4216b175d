#pragma once

#include <QObject>

class NetworkChangeWatcher;
class WakeUpWatcher;

// What may have changed the way out, for a cycle before the interval is up: the machine's
// addresses or default routes changed, or it woke from sleep. Each comes with whether a default
// route is there now; the watcher decides what to do. Made and used on the GUI thread; writes
// nothing to the event log.
class EarlyCycleTriggers : public QObject {
    Q_OBJECT

public:
    explicit EarlyCycleTriggers(QObject* parent = nullptr);

    // Starts listening; whatever the machine does not offer (a routing socket, a system bus,
    // logind) stays silently off.
    void start();

signals:
    void networkChanged(bool hasDefaultRoute);
    void wokeUp(bool hasDefaultRoute);

private:
    NetworkChangeWatcher* m_network = nullptr;
    WakeUpWatcher* m_wakeUp = nullptr;
};
