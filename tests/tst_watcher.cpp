/*
 * Runs a Watcher against an HTTP server on the loopback interface and checks how many query cycles
 * it makes and when it plans the next one. Each test sets the server's replies first, then builds
 * a watcher whose first cycle is already under way, and lets the event loop run until no cycle is
 * left. Results are read from the watcher's signals and state, and in the trigger test also from
 * the server's request count. The watcher's clock is frozen, so planned times compare exactly,
 * while Timer1 still runs in real time.
 */
#include "LoopbackHttpServer.h"

#include "core/watch/Watcher.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using Reply = LoopbackHttpServer::Reply;

const QDateTime kClock(QDate(2026, 3, 5), QTime(9, 7, 3));

// The status stays at the default of Reply; a test that needs a failing page sets it on the
// returned value.
Reply answer(const QByteArray& body, std::chrono::milliseconds delay = 0ms)
{
    Reply reply;
    reply.body = body;
    reply.delay = delay;
    return reply;
}

// What brings a cycle, and when it comes: during the first cycle, or once it has ended.
enum class Trigger {
    Tick,
    QueryButton,
    EarlyCycle,
    EarlyCycleTwice,
    NetworkChangeWithRoute,
    WakeUpWithRoute,
    WakeUpWithoutRoute,
    WakeUpWithoutRouteThenRoute,
};

void pull(Watcher& watcher, Trigger trigger)
{
    switch (trigger) {
    case Trigger::Tick:
        watcher.Timer1Timer();
        break;
    case Trigger::QueryButton:
        watcher.queryNow();
        break;
    case Trigger::EarlyCycle:
        watcher.requestEarlyCycle();
        break;
    case Trigger::EarlyCycleTwice:
        watcher.requestEarlyCycle();
        watcher.requestEarlyCycle();
        break;
    case Trigger::NetworkChangeWithRoute:
        watcher.networkChanged(true);
        break;
    case Trigger::WakeUpWithRoute:
        watcher.wokeUp(true);
        break;
    case Trigger::WakeUpWithoutRoute:
        watcher.wokeUp(false);
        break;
    case Trigger::WakeUpWithoutRouteThenRoute:
        watcher.wokeUp(false);
        watcher.networkChanged(false);  // an address came, still no way out
        watcher.networkChanged(true);
        break;
    }
}

// Returns true at once when the watcher is idle. It asks again after each cycleEnded because a
// request kept during one cycle may already have begun the next. The 20 seconds therefore limit a
// single cycle, not the whole wait.
bool waitWhileCycleRuns(Watcher& watcher)
{
    QSignalSpy ended(&watcher, &Watcher::cycleEnded);
    while (watcher.cycleRunning()) {
        if (!ended.wait(20000))
            return false;
    }
    return true;
}
} // namespace

// The watcher alone, with no window: which requests bring a query cycle, which are ignored or
// kept for later, and when the next cycle comes after one that failed.
class TestWatcher : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before every data row, so request counts and replies start afresh each
    // time.
    void init();
    void cyclesOfATrigger_data();
    void cyclesOfATrigger();
    void nextCycleAfterAnOutcome_data();
    void nextCycleAfterAnOutcome();
    void retryComesWhenDue();

private:
    std::unique_ptr<Watcher> makeWatcher(const QStringList& urls, bool confirm = false);

    std::unique_ptr<LoopbackHttpServer> m_server;
    // Shared by all rows of the run, unlike the server, and deleted together with the test object.
    QTemporaryDir m_dailyLogs;
};

void TestWatcher::init()
{
    m_server = std::make_unique<LoopbackHttpServer>();
}

std::unique_ptr<Watcher> TestWatcher::makeWatcher(const QStringList& urls, bool confirm)
{
    WatcherSeams seams;
    seams.askRouter = false;
    seams.now = [] { return kClock; };
    seams.dailyLogFolder = m_dailyLogs.path();
    auto watcher = std::make_unique<Watcher>(seams);
    Configuration settings;
    // In seconds. An hour is far longer than any test here, so no regular cycle can slip into the
    // counts.
    settings.iInterval = 3600;
    settings.bConfirm = confirm;
    settings.slUrls = urls;
    watcher->start(settings);
    return watcher;
}

void TestWatcher::cyclesOfATrigger_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<bool>("duringTheCycle");
    QTest::addColumn<int>("cycles");  // the first one included

    QTest::newRow("tick") << Trigger::Tick << false << 2;
    QTest::newRow("tick during a cycle: ignored") << Trigger::Tick << true << 1;
    QTest::newRow("query button during a cycle: ignored") << Trigger::QueryButton << true << 1;
    QTest::newRow("early trigger") << Trigger::EarlyCycle << false << 2;
    QTest::newRow("early trigger during a cycle: follows it") << Trigger::EarlyCycle << true << 2;
    QTest::newRow("two early triggers during a cycle: one follows") << Trigger::EarlyCycleTwice << true << 2;
    QTest::newRow("network change with a default route") << Trigger::NetworkChangeWithRoute << false << 2;
    QTest::newRow("wake-up with a default route") << Trigger::WakeUpWithRoute << false << 2;
    // No second cycle begins here, so the wait after the trigger returns at once and the count
    // stays at the first cycle.
    QTest::newRow("wake-up without a route: waits for it") << Trigger::WakeUpWithoutRoute << false << 1;
    QTest::newRow("wake-up, then the route") << Trigger::WakeUpWithoutRouteThenRoute << false << 2;
}

void TestWatcher::cyclesOfATrigger()
{
    QFETCH(Trigger, trigger);
    QFETCH(bool, duringTheCycle);
    QFETCH(int, cycles);

    // Slow enough that a request during the first cycle comes while it runs.
    m_server->setReply("/ip", answer("203.0.113.7", duringTheCycle ? 300ms : 0ms));
    const std::unique_ptr<Watcher> watcher = makeWatcher({m_server->url("/ip")});
    // Attached after start() has begun the first cycle, so it counts only the later ones; hence
    // the + 1 below.
    QSignalSpy started(watcher.get(), &Watcher::cycleStarted);
    QVERIFY(watcher->cycleRunning());
    if (!duringTheCycle)
        QVERIFY(waitWhileCycleRuns(*watcher));

    pull(*watcher, trigger);
    // A cycle counts only if it is running by the time the trigger call returns, or follows
    // directly on one that is.
    QVERIFY(waitWhileCycleRuns(*watcher));

    // For two early triggers during a cycle, the spy holds 1 start, and 1 + 1 gives the expected
    // 2.
    QCOMPARE(started.count() + 1, cycles);
    QCOMPARE(m_server->requestCount("/ip"), cycles);
    // Holds for ignored and waiting requests too: whatever the trigger did, a next cycle stays
    // scheduled.
    QVERIFY(watcher->Timer1->isActive());
}

void TestWatcher::nextCycleAfterAnOutcome_data()
{
    QTest::addColumn<QByteArray>("changedTo");  // what the first page says in the second cycle
    QTest::addColumn<int>("status");
    QTest::addColumn<std::chrono::seconds>("wait");
    QTest::addColumn<bool>("online");

    QTest::newRow("answered: the interval") << QByteArray("203.0.113.7") << 200 << std::chrono::seconds(3600) << true;
    QTest::newRow("no answer: sooner") << QByteArray() << 404 << std::chrono::seconds(10) << false;
    QTest::newRow("disputed change: sooner") << QByteArray("198.51.100.8") << 200 << std::chrono::seconds(10) << true;
}

// The second page is on another host by name, so that it counts as a second opinion.
void TestWatcher::nextCycleAfterAnOutcome()
{
    QFETCH(QByteArray, changedTo);
    QFETCH(int, status);
    QFETCH(std::chrono::seconds, wait);
    QFETCH(bool, online);

    m_server->setReply("/first", answer("203.0.113.7"));
    m_server->setReply("/second", answer("203.0.113.7"));
    const QString second = u"http://localhost:%1/second"_s.arg(m_server->port());
    const std::unique_ptr<Watcher> watcher = makeWatcher({m_server->url("/first"), second}, true);
    QVERIFY(waitWhileCycleRuns(*watcher));
    QCOMPARE(watcher->state().firstLine, u"203.0.113.7"_s);

    Reply reply = answer(changedTo);
    reply.status = status;
    m_server->setReply("/first", reply);
    // Both pages must fail for the row without an answer, or the second would still supply the
    // address.
    if (status != 200)
        m_server->setReply("/second", reply);
    watcher->Timer1Timer();
    QVERIFY(waitWhileCycleRuns(*watcher));

    const WatchState& state = watcher->state();
    QCOMPARE(state.lastQuery, kClock);
    // With the clock at 09:07:03, a wait of 10 seconds gives 09:07:13 and the full interval gives
    // 10:07:03.
    QCOMPARE(state.nextQuery, kClock.addSecs(wait.count()));
    QCOMPARE(state.online, online);
    // A change that was held back leaves the address that stands.
    QCOMPARE(state.firstLine, u"203.0.113.7"_s);
    QCOMPARE(watcher->lastCycle().disputed, !changedTo.isEmpty() && changedTo != "203.0.113.7");
}

// The sooner cycle does come at its time, and the interval starts anew from it.
void TestWatcher::retryComesWhenDue()
{
    Reply missing;
    missing.status = 404;
    m_server->setReply("/ip", missing);
    const std::unique_ptr<Watcher> watcher = makeWatcher({m_server->url("/ip")});
    QVERIFY(waitWhileCycleRuns(*watcher));
    QSignalSpy started(watcher.get(), &Watcher::cycleStarted);

    // No trigger is pulled, so only Timer1 can start this cycle. The retry is due 10 seconds after
    // the failure, which leaves about 2 seconds to spare.
    QVERIFY(started.wait(12000));
    // In milliseconds: a timer set anew to 3600 seconds passes with up to 10 seconds gone, while
    // one still on the 10-second retry could not. The check comes right after the start because
    // this cycle gets a 404 as well, and its end would bring the short wait back.
    QVERIFY(watcher->Timer1->remainingTime() > 3590 * 1000);
}

QTEST_GUILESS_MAIN(TestWatcher)
#include "tst_watcher.moc"
