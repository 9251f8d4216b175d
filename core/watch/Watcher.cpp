#include "core/watch/Watcher.h"

#include "core/watch/QueryCycle.h"
#include "core/router/RouterThread.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// How long the end of the program waits for a cycle to give up what it waits for: long enough for
// every wait that can be cut short and for the last change's MQTT DISCONNECT, short enough that a
// program left at once after it still ends within 2 s.
constexpr std::chrono::milliseconds kCycleStopLimit{1000};
// How long a wake-up waits for a default route before its cycle comes all the same.
constexpr auto kLongestRouteWait = 10s;
} // namespace

Watcher::Watcher(WatcherSeams seams, QObject* parent)
    : QObject(parent)
    , Timer1(new QTimer(this))
    , m_seams(std::move(seams))
    , m_retryTimer(new QTimer(this))
    , m_routeWait(new QTimer(this))
{
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(15000);
    connect(Timer1, &QTimer::timeout, this, &Watcher::Timer1Timer);
    m_retryTimer->setSingleShot(true);
    // On time to the second that "Nächste:" shows; a coarse timer may come 5 % early.
    m_retryTimer->setTimerType(Qt::PreciseTimer);
    connect(m_retryTimer, &QTimer::timeout, this, &Watcher::startCycleNow);
    m_routeWait->setSingleShot(true);
    m_routeWait->setInterval(kLongestRouteWait);
    connect(m_routeWait, &QTimer::timeout, this, [this] { networkChanged(true); });
    startCycleThread();
}

Watcher::~Watcher()
{
    endCycleThread();
}

void Watcher::startCycleThread()
{
    m_cycleThread = new QThread;
    m_cycleThread->setObjectName(u"QueryCycle"_s);
    m_cycle = new QueryCycle(m_seams);
    m_cycle->moveToThread(m_cycleThread);
    connect(m_cycleThread, &QThread::finished, m_cycle, &QObject::deleteLater);
    connect(m_cycle, &QueryCycle::logEntry, this, &Watcher::logEntry);
    connect(m_cycle, &QueryCycle::queried, this, &Watcher::cycleQueried);
    connect(m_cycle, &QueryCycle::addressHandedOn, this, &Watcher::cycleHandedOn);
    connect(m_cycle, &QueryCycle::connectionLost, this, &Watcher::cycleLostConnection);
    connect(m_cycle, &QueryCycle::connectionBack, this, &Watcher::cycleConnectionBack);
    connect(m_cycle, &QueryCycle::uncaughtError, this, &Watcher::uncaughtError);
    connect(m_cycle, &QueryCycle::dnsRecordFailed, this, &Watcher::dnsRecordFailed);
    connect(m_cycle, &QueryCycle::finished, this, &Watcher::cycleFinished);
    m_cycleThread->start();
}

void Watcher::start(const Configuration& settings)
{
    if (m_started)
        return;
    m_started = true;
    m_settings = settings;
    Timer1->setInterval(queryInterval(settings));
    // A router names IPv4 WAN addresses only.
    if (settings.bRouter && settings.iIpVersion == 4 && m_seams.askRouter)
        startRouter();
    Timer1->start();
    Timer1Timer();
}

const Configuration& Watcher::settings() const
{
    return m_settings;
}

void Watcher::useSettings(const Configuration& settings)
{
    m_settings = settings;
}

// Discovery takes seconds on the router's own thread; its line comes when it ends, after the
// start-up report.
void Watcher::startRouter()
{
    m_router = new RouterThread(this);
    connect(m_router, &RouterThread::logEntry, this, &Watcher::logEntry);
    connect(m_router, &RouterThread::newsArrived, this, &Watcher::requestEarlyCycle);
    m_router->discover();
}

void Watcher::Timer1Timer()
{
    if (m_cycleRunning || !m_cycle)
        return;
    m_cycleRunning = true;
    emit cycleStarted();
    QMetaObject::invokeMethod(
        m_cycle,
        [cycle = m_cycle, settings = m_settings,
         router = m_router ? m_router->addressQuestion() : RouterAddressQuestion()] { cycle->run(settings, router); },
        Qt::QueuedConnection);
}

void Watcher::queryNow()
{
    Timer1->stop();
    Timer1->start();
    Timer1Timer();
}

void Watcher::requestEarlyCycle()
{
    if (m_cycleRunning) {
        m_earlyCyclePending = true;
        return;
    }
    startCycleNow();
}

// As the query button, but a cycle that runs is not restarted: the interval starts anew with the
// cycle that comes.
void Watcher::startCycleNow()
{
    if (m_cycleRunning)
        return;
    queryNow();
}

void Watcher::networkChanged(bool hasDefaultRoute)
{
    // Woken and still without a way out: the cycle comes with the default route, or when the wait
    // is over.
    if (m_routeWait->isActive() && !hasDefaultRoute)
        return;
    m_routeWait->stop();
    requestEarlyCycle();
    if (m_router)
        m_router->discover();
}

void Watcher::wokeUp(bool hasDefaultRoute)
{
    if (!hasDefaultRoute) {
        m_routeWait->start();
        return;
    }
    networkChanged(true);
}

void Watcher::restartInterval()
{
    Timer1->stop();
    Timer1->start();
}

void Watcher::cycleQueried(const QDateTime& queriedAt, const std::optional<QString>& firstLine)
{
    // A clock that stepped back makes no negative span.
    const auto spanTo = [&queriedAt](const QDateTime& from) {
        return std::chrono::seconds(std::max<qint64>(0, from.secsTo(queriedAt)));
    };
    m_state.lastQuery = queriedAt;
    m_state.nextQuery = queriedAt.addMSecs(Timer1->interval());
    if (firstLine) {
        if (*firstLine != m_state.firstLine || !m_firstLineSince.isValid()) {
            if (m_firstLineSince.isValid())
                m_previousHeld = spanTo(m_firstLineSince);
            m_firstLineSince = queriedAt;
        }
        if (!m_state.online)
            m_gone = spanTo(m_state.since);
        if (!m_state.online || *firstLine != m_state.firstLine || !m_state.since.isValid())
            m_state.since = queriedAt;
        m_state.online = true;
        m_state.firstLine = *firstLine;
    }
    emit queried(firstLine.has_value());
}

void Watcher::cycleLostConnection()
{
    if (m_state.online)
        m_state.since = m_state.lastQuery;
    m_state.online = false;
    emit connectionLost();
}

void Watcher::cycleHandedOn(const QString& previousFirstLine, const QString& firstLine)
{
    emit addressHandedOn(previousFirstLine, firstLine, m_previousHeld);
}

void Watcher::cycleConnectionBack(const QString& firstLine)
{
    emit connectionBack(firstLine, m_gone);
}

void Watcher::cycleFinished(const CycleOutcome& outcome)
{
    m_lastCycle = outcome;
    m_cycleRunning = false;
    // The history's report comes with the first cycle after a start: the address held, or the
    // line was down, already before it.
    if (outcome.heldSince.isValid()) {
        if (m_state.online)
            m_firstLineSince = outcome.heldSince;
        m_state.since = outcome.heldSince;
    }
    planNextCycle(outcome);
    emit cycleEnded(outcome);
    if (std::exchange(m_earlyCyclePending, false))
        startCycleNow();
}

// A retry that falls due while a cycle runs is ignored like a tick; that cycle's end plans anew. A
// cycle without an answer, or whose change was held back because no two pages agreed, is followed
// sooner than the interval: the line may be back, the pages may agree.
void Watcher::planNextCycle(const CycleOutcome& outcome)
{
    m_retryTimer->stop();
    if (!outcome.queriedAt.isValid())
        return;
    const std::chrono::milliseconds interval{Timer1->interval()};
    const std::chrono::milliseconds wait = m_retryBackoff.afterCycle(outcome.answered && !outcome.disputed, interval);
    if (wait >= interval)
        return;
    m_retryTimer->start(wait);
    m_state.nextQuery = outcome.queriedAt.addMSecs(wait.count());
}

// What the cycle's step left undone is skipped; the program goes on with the next interval.
void Watcher::uncaughtError(const QString& message)
{
    Timer1->stop();
    emit logEntry(u"E: "_s + message);
    Timer1->start();
}

void Watcher::stop()
{
    if (m_cycle)
        m_cycle->stop();
}

// The cycle stops (QueryCycle::stop) and the last change's connections end in the cycle's own
// thread. A wait that nothing can cut short (a database connection still opening) keeps the
// thread past the limit: it is left behind, and the caller learns so.
bool Watcher::endCycleThread()
{
    if (!m_cycleThread)
        return m_cycleThreadEnded;
    m_cycle->stop();
    QMetaObject::invokeMethod(m_cycle, [cycle = m_cycle] {
        cycle->release();
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    m_cycleThreadEnded = m_cycleThread->wait(QDeadlineTimer(kCycleStopLimit));
    if (m_cycleThreadEnded)
        delete m_cycleThread;
    m_cycleThread = nullptr;
    m_cycle = nullptr;
    return m_cycleThreadEnded;
}

bool Watcher::endRouterThread()
{
    return !m_router || m_router->end();
}

bool Watcher::cycleRunning() const
{
    return m_cycleRunning;
}

const WatchState& Watcher::state() const
{
    return m_state;
}

const CycleOutcome& Watcher::lastCycle() const
{
    return m_lastCycle;
}
