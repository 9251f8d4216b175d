// How long the GUI thread stays away from its event loop while the real main window's query cycle
// waits: on a page that trickles its answer, on a PostgreSQL row that another session holds, on a
// name server that never answers. A 5 ms timer ticks on the GUI thread from the start of a cycle
// until shortly after its end; the largest gap between two ticks is the figure. The anchor is the
// same timer on a bare widget with nothing waiting, over spans of the same lengths in the same
// process: what the machine's scheduling alone costs.

#include "BenchTiming.h"
#include "CycleWait.h"
#include "EchoPage.h"
#include "EventLogEntries.h"
#include "LoopbackHttpServer.h"
#include "PostgresServer.h"
#include "SilentNameServerNamespace.h"
#include "UnconfiguredWindow.h"

#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kTick = 5ms;
constexpr int kCycles = 4;
constexpr double kTargetMs = 50.0;
// How long a cycle waits for the page or the database: far longer than any stall, short enough
// that the run takes a minute or two. A lookup is bounded by the fixed 5 s connect limit.
constexpr std::chrono::milliseconds kWaitLimit = 3s;
// The repaints that the end of a cycle brings still count.
constexpr std::chrono::milliseconds kAfterEnd = 100ms;
constexpr std::chrono::milliseconds kCycleLimit = 30s;  // only ends a hang
// A cycle that ended sooner waited on nothing, and its figure would mean nothing.
constexpr double kWaitedAtLeastMs = 1000;
constexpr std::chrono::milliseconds kSettle = 300ms;
const QString kHolder = u"holder"_s;
// Not in /etc/hosts, so its lookup asks the name server.
const QString kUnresolvableUrl = u"http://echo.quorix.test/ip"_s;

const char* const kTrickleCase = "page trickles its answer";
const char* const kHeldRowCase = "PostgreSQL row held";
const char* const kSilentNameServerCase = "name server never answers";

// Ticks every 5 ms on the GUI thread and keeps the largest gap between two ticks, counting from
// the start and up to the stop.
class TickGaps {
public:
    TickGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTick);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }

    void start()
    {
        m_longest = 0;
        m_last = wallMicroseconds();
        m_timer.start();
    }

    // The longest gap in milliseconds.
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longest / 1000.0;
    }

private:
    void tick()
    {
        const double now = wallMicroseconds();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    double m_last = 0;
    double m_longest = 0;
};

struct Span {
    double longestGapMs = 0;
    double wallMs = 0;
};

void runEventLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// One cycle, started from the running event loop as the timer starts it, measured until shortly
// after the window has shown its end. Nothing when it did not end.
std::optional<Span> measureCycle(TfrmMain& window)
{
    TickGaps gaps;
    QEventLoop loop;
    bool ended = false;
    double start = 0;
    QObject::connect(&window.watcher(), &Watcher::cycleEnded, &loop, [&] {
        ended = true;
        QTimer::singleShot(kAfterEnd, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(kCycleLimit, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [&] {
        start = wallMicroseconds();
        gaps.start();
        window.watcher().Timer1Timer();
    });
    loop.exec();
    const double longest = gaps.stop();
    if (!ended)
        return std::nullopt;
    return Span{longest, (wallMicroseconds() - start) / 1000.0};
}

// The same timer on a bare widget with nothing waiting, over spans as long as the cycles were.
std::vector<Span> measureBareLoop(const std::vector<Span>& cycles)
{
    QWidget bare;
    bare.resize(400, 300);
    bare.show();
    runEventLoop(kSettle);
    std::vector<Span> spans;
    for (const Span& cycle : cycles) {
        TickGaps gaps;
        const double start = wallMicroseconds();
        gaps.start();
        runEventLoop(std::chrono::milliseconds(qint64(cycle.wallMs)));
        const double longest = gaps.stop();
        spans.push_back({longest, (wallMicroseconds() - start) / 1000.0});
    }
    return spans;
}

Summary summariseGaps(const std::vector<Span>& spans)
{
    std::vector<double> gaps;
    for (const Span& span : spans)
        gaps.push_back(span.longestGapMs);
    return summarise(gaps);
}

Summary summariseWall(const std::vector<Span>& spans)
{
    std::vector<double> walls;
    for (const Span& span : spans)
        walls.push_back(span.wallMs);
    return summarise(walls);
}

void printCase(const char* name, const std::vector<Span>& cycles, const std::vector<Span>& bare)
{
    const Summary window = summariseGaps(cycles);
    const Summary anchor = summariseGaps(bare);
    std::printf("%s (%lld cycles, median %.2f s each):\n", name, qint64(cycles.size()), summariseWall(cycles).median / 1000.0);
    std::printf("  quorix window: longest %6.1f ms, median of the cycles %6.1f ms (target <= %.0f ms)\n", window.max,
                window.median, kTargetMs);
    std::printf("  bare loop:     longest %6.1f ms, median of the spans  %6.1f ms\n", anchor.max, anchor.median);
    std::fflush(stdout);
}

void printFailure(const char* name, const QString& reason)
{
    std::printf("%s: failed (%s)\n", name, qPrintable(reason));
    std::fflush(stdout);
}

// The real main window with no INI file, no TLS and the short wait limits. Its start-up cycle has
// no URL and ends at once; from then on cycles run only when the benchmark starts them.
class StallWindow {
public:
    StallWindow()
    {
        MainWindowSeams seams;
        seams.askRouter = false;
        seams.tls.available = false;
        seams.echoEndpoints = {};
        seams.iniFile = m_dir.filePath(u"none.ini"_s);
        seams.showMessage = [](QWidget*, const QString&) {};
        seams.attemptLimit = kWaitLimit;
        seams.databaseTimeLimit = kWaitLimit;
        m_window = std::make_unique<TfrmMain>(std::move(seams));
    }

    TfrmMain& window() { return *m_window; }

    bool show()
    {
        m_window->show();
        m_window->watcher().Timer1->stop();
        const bool ended = waitForCycleEnd(*m_window);
        runEventLoop(kSettle);
        return ended;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TfrmMain> m_window;
};

// Runs the window's cycles; afterCycle checks that each one waited on what it should, with a
// reason when not. Then the bare loop, once the window is gone.
bool runCase(const char* name, const std::function<void(TfrmMain&)>& configure,
             const std::function<void(int cycle)>& beforeCycle, const std::function<QString(TfrmMain&)>& afterCycle)
{
    std::vector<Span> cycles;
    {
        StallWindow stallWindow;
        TfrmMain& window = stallWindow.window();
        if (!stallWindow.show()) {
            printFailure(name, u"the start-up cycle did not end"_s);
            return false;
        }
        configure(window);
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            if (beforeCycle)
                beforeCycle(cycle);
            const std::optional<Span> span = measureCycle(window);
            QString problem;
            if (!span)
                problem = u"a cycle did not end within %1 s"_s.arg(kCycleLimit.count() / 1000);
            else if (span->wallMs < kWaitedAtLeastMs)
                problem = u"a cycle ended after %1 ms without waiting"_s.arg(qRound(span->wallMs));
            else
                problem = afterCycle(window);
            if (!problem.isEmpty()) {
                printFailure(name, problem);
                return false;
            }
            cycles.push_back(*span);
            runEventLoop(kSettle);
        }
    }
    printCase(name, cycles, measureBareLoop(cycles));
    return true;
}

QString lastLogEntry(TfrmMain& window)
{
    const QStringList entries = eventLogEntries(window);
    return entries.isEmpty() ? QString() : entries.last();
}

bool trickledPage()
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply trickle;
    trickle.action = LoopbackHttpServer::Reply::Action::TrickleBody;
    trickle.pause = 200ms;
    server.setReply("/ip", trickle);
    return runCase(
        kTrickleCase, [&](TfrmMain& window) { changeSettings(window, [&](Configuration& settings) { settings.slUrls = {server.url("/ip")}; }); }, {},
        [](TfrmMain& window) {
            return window.watcher().lastCycle().bOnline ? u"the trickled page counted as an answer"_s : QString();
        });
}

bool exec(const QString& statement, QString* error)
{
    QSqlQuery query(QSqlDatabase::database(kHolder, false));
    if (query.exec(statement))
        return true;
    *error = statement + u": "_s + query.lastError().text();
    return false;
}

// Another session holds the row that every change's UPDATE wants; each cycle brings a change.
bool heldPostgresRow()
{
    PostgresServer postgres;
    QString error;
    if (!postgres.start(&error)) {
        printFailure(kHeldRowCase, u"PostgreSQL test server: "_s + error);
        return false;
    }
    bool ok = postgres.openSession(kHolder, &error);
    // The server ends the holder's transaction on its own should this run be killed.
    for (const QString& statement :
         {u"CREATE TABLE wan (id integer PRIMARY KEY, ip text)"_s, u"INSERT INTO wan (id, ip) VALUES (1, 'old')"_s,
          u"SET idle_in_transaction_session_timeout = '600s'"_s, u"BEGIN"_s,
          u"SELECT ip FROM wan WHERE id = 1 FOR UPDATE"_s}) {
        ok = ok && exec(statement, &error);
    }
    if (ok) {
        EchoPage echo;
        ok = runCase(
            kHeldRowCase,
            [&](TfrmMain& window) {
                changeSettings(window, [&](Configuration& settings) {
                    settings.slUrls = {echo.url()};
                    settings.DB.protocol = u"postgresql-9"_s;
                    settings.DB.hostName = u"127.0.0.1"_s;
                    settings.DB.port = postgres.port();
                    settings.DB.database = postgres.database();
                    settings.DB.user = postgres.user();
                    settings.DB.password = postgres.password();
                    settings.sExecSql = u"UPDATE wan SET ip=$IP$ WHERE id=1"_s;
                });
            },
            [&](int cycle) { echo.setAnswer("203.0.113." + QByteArray::number(10 + cycle)); },
            [](TfrmMain& window) {
                const QString entry = lastLogEntry(window);
                return entry.startsWith(u"DB: "_s) ? QString() : u"the change's statement did not give up: "_s + entry;
            });
    } else {
        printFailure(kHeldRowCase, error);
    }
    QSqlDatabase::database(kHolder, false).close();
    QSqlDatabase::removeDatabase(kHolder);
    return ok;
}

// Inside the namespaces of the silent name server: the window and the bare loop, printed as the
// other cases are.
int silentNameServerChild(const QStringList&, SilentNameServerNamespace& nameServer)
{
    int argc = 1;
    char name[] = "bench_guistall";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());
    nameServer.takeQueries();
    const bool ok = runCase(
        kSilentNameServerCase, [](TfrmMain& window) { changeSettings(window, [](Configuration& settings) { settings.slUrls = {kUnresolvableUrl}; }); }, {},
        [&nameServer](TfrmMain& window) {
            if (window.watcher().lastCycle().bOnline)
                return u"the host name was answered"_s;
            return nameServer.takeQueries() > 0 ? QString() : u"the lookup never reached the name server"_s;
        });
    return ok ? 0 : 1;
}

bool silentNameServer()
{
    using Status = SilentNameServerNamespace::ChildRun::Status;
    const SilentNameServerNamespace::ChildRun run = SilentNameServerNamespace::runInNamespace({});
    switch (run.status) {
    case Status::NotPermitted:
        std::printf("%s: skipped (%s)\n", kSilentNameServerCase, qPrintable(run.reason));
        return true;
    case Status::Failed:
        printFailure(kSilentNameServerCase, run.reason);
        return false;
    case Status::Finished:
        break;
    }
    std::fwrite(run.output.constData(), 1, size_t(run.output.size()), stdout);
    if (run.exitCode != 0 && run.output.isEmpty())
        printFailure(kSilentNameServerCase, u"exit code %1: %2"_s.arg(run.exitCode).arg(run.reason));
    return run.exitCode == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The same executable is the child inside the namespaces; it must start before any thread does.
    UnconfiguredWindow::preferOffscreenPlatform();
    if (const std::optional<int> exitCode = SilentNameServerNamespace::runIfNamespaceChild(argc, argv, &silentNameServerChild))
        return *exitCode;
    QApplication app(argc, argv);
    QTemporaryDir workDir;  // the daily log of the changes goes here
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        std::fprintf(stderr, "cannot make a working directory\n");
        return 1;
    }

    std::printf("GUI thread stalls while a query cycle waits: longest gap between two ticks of a %lld ms timer, "
                "from the start of a cycle to %lld ms after its end, %d cycles each (platform %s, wait limit %lld s)\n",
                qint64(kTick.count()), qint64(kAfterEnd.count()), kCycles, qPrintable(QGuiApplication::platformName()),
                qint64(kWaitLimit.count() / 1000));
    std::fflush(stdout);
    bool ok = trickledPage();
    ok = heldPostgresRow() && ok;
    ok = silentNameServer() && ok;
    return ok ? 0 : 1;
}
