#pragma once

#include "core/settings/Configuration.h"
#include "core/watch/CycleOutcome.h"
#include "core/watch/CycleSeams.h"
#include "core/watch/RetryBackoff.h"
#include "core/watch/WatchState.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QThread;
class QTimer;
class QueryCycle;
class RouterThread;

// What the watcher takes from its surroundings besides what its cycles take.
struct WatcherSeams : CycleSeams {
    // Whether [Prog] Router may ask the LAN's router. Tests on the machine's own network turn it
    // off, so that no SSDP search or NAT-PMP request leaves loopback.
    bool askRouter = true;
};

// The watch of the WAN address: when a query cycle runs, and what it reports. It owns the interval
// (Timer1), the sooner retry after a cycle without an answer or with a disputed change, the early
// cycles that the network, a wake-up and the router bring, the query cycle's thread and the
// router's thread. It lives on the thread that made it and touches no widget; the main window, the
// tray and the desktop notifications are views of its reports.
//
// One cycle at a time: a tick, a press or a retry while one runs is ignored, as that cycle already
// brings the current answer; an early cycle is kept and follows once it ends, since the running one
// may have used the old way out.
class Watcher : public QObject {
    Q_OBJECT

public:
    explicit Watcher(WatcherSeams seams, QObject* parent = nullptr);
    // Ends the threads as endCycleThread() and endRouterThread() do, where nobody did.
    ~Watcher() override;

    // Starts watching with these settings: the interval, the router where one is asked, and the
    // first cycle at once. A second call does nothing.
    void start(const Configuration& settings);
    const Configuration& settings() const;
    // The settings of the cycles to come, as tests change them between cycles; the interval stays.
    void useSettings(const Configuration& settings);

    // A tick of Timer1: a cycle, unless one runs.
    void Timer1Timer();
    // A cycle at once, as the query button asks: the interval starts anew from it.
    void queryNow();
    // A cycle at once, because the way out may have changed; kept while a cycle runs.
    void requestEarlyCycle();
    // The machine's addresses or default routes changed: a cycle at once, and the LAN's router is
    // looked for anew. After a wake-up without a default route the cycle waits for one, at most 10 s.
    void networkChanged(bool hasDefaultRoute);
    // The machine woke from sleep.
    void wokeUp(bool hasDefaultRoute);
    // An error that nobody expected has ended what the program was doing: the interval starts anew.
    void restartInterval();

    // Any thread, for the end of the program: no further step of a change begins, and the waits
    // that can be cut short give up at once.
    void stop();
    // Ends the query cycle's thread at the end of the program: the cycle stops, the last change's
    // connections end, and the thread is waited for a moment. False when it still runs, held by a
    // wait that nothing can cut short (a database connection still opening): the process must then
    // leave without its clean-up, which would run beside that thread. A second call only reports.
    bool endCycleThread();
    // The same for the router's thread, where one is asked; true where none is.
    bool endRouterThread();

    bool cycleRunning() const;
    const WatchState& state() const;
    // What the last query cycle left behind, as it reported it when it ended.
    const CycleOutcome& lastCycle() const;

    QTimer* Timer1 = nullptr;

signals:
    void logEntry(const QString& text);
    void cycleStarted();
    // The pages have been asked: the state holds this query's time and the next one's, and, where
    // an answer was accepted, its first line. It comes before change handling begins.
    void queried(bool accepted);
    // A cycle has ended: the state holds when the next one comes.
    void cycleEnded(const CycleOutcome& outcome);
    // For the desktop: the first line that change handling handed on, with the one before it
    // (empty for the first answer after the start) and how long that one held, by the history also
    // before a restart; the line lost; the line back with an answer, and how long it was gone.
    void addressHandedOn(const QString& previousFirstLine, const QString& firstLine, std::chrono::seconds previousHeld);
    void connectionLost();
    void connectionBack(const QString& firstLine, std::chrono::seconds gone);
    // A DNS record has begun to fail, by a failure that may pass or by a refusal: once, not for
    // every retry.
    void dnsRecordFailed(const QString& name, const QString& reason);

private:
    void startCycleThread();
    void startRouter();
    void startCycleNow();
    void cycleQueried(const QDateTime& queriedAt, const std::optional<QString>& firstLine);
    void cycleLostConnection();
    void cycleHandedOn(const QString& previousFirstLine, const QString& firstLine);
    void cycleConnectionBack(const QString& firstLine);
    void cycleFinished(const CycleOutcome& outcome);
    void planNextCycle(const CycleOutcome& outcome);
    void uncaughtError(const QString& message);

    WatcherSeams m_seams;
    Configuration m_settings;
    bool m_started = false;
    WatchState m_state;
    // Since when the first line holds, outages or not; and what the last cycle's query ended: the
    // time the line before held, the time the line was gone.
    QDateTime m_firstLineSince;
    std::chrono::seconds m_previousHeld{0};
    std::chrono::seconds m_gone{0};
    CycleOutcome m_lastCycle;
    // The cycle lives in m_cycleThread and is deleted there when the thread ends. Both are null
    // once endCycleThread() has run; a thread it left behind is never deleted.
    QThread* m_cycleThread = nullptr;
    QueryCycle* m_cycle = nullptr;
    bool m_cycleThreadEnded = false;  // once endCycleThread() has run
    bool m_cycleRunning = false;
    bool m_earlyCyclePending = false;
    RetryBackoff m_retryBackoff;
    QTimer* m_retryTimer = nullptr;
    QTimer* m_routeWait = nullptr;  // runs from a wake-up without a default route
    RouterThread* m_router = nullptr;  // none with Router=0 or IPVersion=6
};
