#include "EchoPage.h"
#include "LogindStandIn.h"
#include "SilentNameServerNamespace.h"

#include "core/address/EchoEndpoints.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kOffline = u"E: Keine Internetverbindung."_s;
const QRegularExpression kStampedAnswer(uR"(^\d{1,2}-\d{1,2}-\d{2} \d{2}:\d{2}:\d{2}: 203\.0\.113\.7$)"_s);

// An interface whose other end nobody uses: the network changes, and nothing leaves the namespace.
const QString kVeth = u"ip:link add name qa type veth peer name qb;link set dev qa up;link set dev qb up"_s;
const QString kIpv4 = u"ip:address add 198.51.100.2/24 dev qa"_s;
// Past duplicate-address detection at once, so the set-up brings no change of its own later.
const QString kIpv6 = u"ip:address add 2001:db8:1::2/64 dev qa nodad"_s;
const QString kDefaultRoute = u"ip:route add default via 198.51.100.1 dev qa"_s;

// The child's steps, one argument each:
//   ip:<commands>      `ip -batch` with the commands, ';' between them
//   write:<file>=<text>  writes the text to the file (a setting in /proc/sys)
//   requests:<n>       waits until the page has been asked n times in all
//   wait:<ms>          waits
//   page:<text>        the page answers the text from now on
//   wake:<true|false>  the logind stand-in sends PrepareForSleep
//   wake-by-another:<true|false>  another program on the bus sends it
//   mark               the moment the measured part begins
//   built-in-pages-here  the built-in pages' names stand for the namespace's loopback, where
//                      nothing listens: they fail at once instead of waiting for the name server
//   start              starts the executable
// Every step waits while the page's requests are timed.
struct Scenario {
    QStringList steps;
    QByteArray answer = "203.0.113.7\n";
    bool bus = false;
    int watchMs = 0;  // after the last step
};

// Inside the namespace: the page on 127.0.0.1 and, with a bus, the logind stand-in; the
// executable started with its INI file; then the steps. Prints, for the test, "request <ms>" for
// each request of the page and "mark <ms>", both from the start of the executable, and "log
// <line>" for each line of its standard error.
//   scenario <executable> <working directory> <bus 0|1> <page answer> <watch ms> <steps...>
int runScenario(const QStringList& arguments)
{
    int argc = 1;
    char name[] = "early-cycles";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    const QString executable = arguments.value(1);
    const QDir workDir(arguments.value(2));
    EchoPage page(arguments.value(4).toUtf8());
    std::optional<LogindStandIn> logind;
    if (arguments.value(3) == u"1"_s) {
        try {
            logind.emplace();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 3;
        }
    }

    // One page decides alone: a second opinion would wait for the built-in pages' names on the
    // namespace's silent name server, and these cases count cycles, not opinions.
    QFile ini(workDir.filePath(u"quorix.ini"_s));
    if (!ini.open(QIODevice::WriteOnly)
        || ini.write("[Prog]\nIntervall=3600\nConfirm=0\n\n[Link]\nURL=" + page.url().toUtf8() + '\n') < 0)
        return 4;
    ini.close();

    QTemporaryDir userDir;
    QProcess quorix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    // The built-in pages after the own one fail at once, on a closed loopback port.
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.insert(QString::fromLatin1(variable), u"http://127.0.0.1:1"_s);
    environment.insert(u"no_proxy"_s, u"127.0.0.1"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, userDir.path());
    environment.insert(u"XDG_STATE_HOME"_s, userDir.filePath(u"state"_s));
    // Without the stand-in, a bus that is not there: the program must do without one, silently.
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s,
                       logind ? logind->busAddress() : u"unix:path="_s + userDir.filePath(u"no-bus"_s));
    quorix.setProcessEnvironment(environment);
    quorix.setWorkingDirectory(workDir.path());
    quorix.setProgram(executable);
    quorix.setArguments({u"--config"_s, ini.fileName()});

    QElapsedTimer clock;
    clock.start();
    qint64 startedAt = -1;
    QList<qint64> requests;
    // Keeps the requests' times while waiting; the page runs on a thread of its own.
    const auto waitUntil = [&](const std::function<bool()>& done, qint64 limitMs) {
        const QDeadlineTimer deadline(limitMs);
        for (;;) {
            const int count = page.requestCount();
            while (requests.size() < count)
                requests.append(clock.elapsed() - startedAt);
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    };
    const auto fail = [&](const QString& step, const QString& why) {
        std::fprintf(stderr, "step %s: %s; the program's standard error:\n%s\n", qPrintable(step), qPrintable(why),
                     quorix.readAllStandardError().constData());
        return 5;
    };

    for (const QString& step : arguments.mid(6)) {
        const QString kind = step.section(u':', 0, 0);
        const QString argument = step.section(u':', 1);
        if (kind == u"start"_s) {
            startedAt = clock.elapsed();
            quorix.start();
            if (!quorix.waitForStarted())
                return fail(step, quorix.errorString());
        } else if (kind == u"mark"_s) {
            std::printf("mark %lld\n", clock.elapsed() - startedAt);
        } else if (kind == u"wait"_s) {
            waitUntil([] { return false; }, argument.toInt());
        } else if (kind == u"requests"_s) {
            if (!waitUntil([&] { return page.requestCount() >= argument.toInt(); }, 50000))
                return fail(step, u"the page was not asked so often"_s);
        } else if (kind == u"page"_s) {
            page.setAnswer(argument.toUtf8());
        } else if (kind == u"built-in-pages-here"_s) {
            QFile hosts(u"/etc/hosts"_s);
            if (!hosts.open(QIODevice::Append))
                return fail(step, hosts.errorString());
            for (const QString& endpoint : builtInEchoEndpoints(4))
                hosts.write("127.0.0.1 " + endpoint.section(u'/', 0, 0).toUtf8() + '\n');
        } else if (kind == u"wake"_s) {
            logind->sendPrepareForSleep(argument == u"true"_s);
        } else if (kind == u"wake-by-another"_s) {
            logind->sendPrepareForSleepAsAnother(argument == u"true"_s);
        } else if (kind == u"write"_s) {
            QFile setting(argument.section(u'=', 0, 0));
            if (!setting.open(QIODevice::WriteOnly) || setting.write(argument.section(u'=', 1).toUtf8()) < 0)
                return fail(step, setting.errorString());
        } else if (kind == u"ip"_s) {
            QProcess ip;
            ip.start(u"ip"_s, {u"-batch"_s, u"-"_s});
            ip.write(argument.split(u';').join(u'\n').toUtf8() + '\n');
            ip.closeWriteChannel();
            waitUntil([&] { return ip.state() == QProcess::NotRunning; }, 10000);
            if (ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0)
                return fail(step, QString::fromUtf8(ip.readAllStandardError()));
        } else {
            return fail(step, u"no such step"_s);
        }
    }
    waitUntil([] { return false; }, arguments.value(5).toInt());
    for (const qint64 at : requests)
        std::printf("request %lld\n", at);

    quorix.terminate();
    if (!quorix.waitForFinished(5000))
        return fail(u"end"_s, u"the program did not end on SIGTERM"_s);
    for (const QByteArray& line : quorix.readAllStandardError().split('\n')) {
        if (!line.isEmpty())
            std::printf("log %s\n", line.constData());
    }
    return 0;
}

// What the child measured.
struct Measured {
    QList<qint64> requests;  // ms from the start of the executable
    qint64 mark = 0;
    QStringList log;

    QList<qint64> requestsAfterMark() const
    {
        QList<qint64> after;
        for (const qint64 at : requests) {
            if (at >= mark)
                after.append(at - mark);
        }
        return after;
    }
    QString describe() const
    {
        QStringList times;
        for (const qint64 at : requests)
            times.append(QString::number(at));
        return u"requests at %1 ms, mark at %2 ms; standard error:\n%3"_s.arg(times.join(u", "_s)).arg(mark).arg(
            log.join(u'\n'));
    }
};

} // namespace

// The real executable in network namespaces of the test's own, where the test changes the
// network and sends logind's signal as the machine would: the pages are asked within seconds, once
// for each change, and no more often than that.
class TestEarlyCycles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void networkChanges_data();
    void networkChanges();
    void wakeUps_data();
    void wakeUps();
    void lineComesBack();

private:
    // Runs the scenario in a namespace; skips where namespaces are refused.
    std::optional<Measured> run(const Scenario& scenario);
    // Every line of standard error is the start-up report's or the answer's: the early cycles
    // write nothing of their own.
    void checkNothingLoggedButTheAnswer(const Measured& measured);
    // The start's one request came before the mark, and so many after it, the first of them
    // within the window; nothing was logged but the answer.
    void checkCyclesAfterTheMark(const Measured& measured, int cycles, int earliestMs, int latestMs);

    QString executable() const { return m_dir.filePath(u"quorix"_s); }

    QTemporaryDir m_dir;
};

void TestEarlyCycles::initTestCase()
{
    QVERIFY(QFile::copy(QStringLiteral(QUORIX_EXECUTABLE), executable()));
}

std::optional<Measured> TestEarlyCycles::run(const Scenario& scenario)
{
    const QString workDir = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    if (!QDir().mkpath(workDir)) {
        QTest::qFail("cannot make the working directory", __FILE__, __LINE__);
        return std::nullopt;
    }
    const std::optional<QByteArray> output = SilentNameServerNamespace::outputOfChild(
        QStringList{u"scenario"_s, executable(), workDir, scenario.bus ? u"1"_s : u"0"_s, QString::fromUtf8(scenario.answer),
                    QString::number(scenario.watchMs)}
        + scenario.steps);
    if (!output)
        return std::nullopt;
    Measured measured;
    for (const QByteArray& line : output->split('\n')) {
        if (line.startsWith("request "))
            measured.requests.append(line.mid(8).toLongLong());
        else if (line.startsWith("mark "))
            measured.mark = line.mid(5).toLongLong();
        else if (line.startsWith("log "))
            measured.log.append(QString::fromUtf8(line.mid(4)));
    }
    return measured;
}

void TestEarlyCycles::checkNothingLoggedButTheAnswer(const Measured& measured)
{
    for (const QString& line : measured.log) {
        QVERIFY2(line.startsWith(u"SSL: "_s) || line.startsWith(u"quorix: no display found"_s)
                     || kStampedAnswer.match(line).hasMatch(),
                 qPrintable(measured.describe()));
    }
}

void TestEarlyCycles::checkCyclesAfterTheMark(const Measured& measured, int cycles, int earliestMs, int latestMs)
{
    const QList<qint64> after = measured.requestsAfterMark();
    QVERIFY2(measured.requests.size() - after.size() == 1, qPrintable(measured.describe()));
    QVERIFY2(after.size() == cycles, qPrintable(measured.describe()));
    if (cycles > 0)
        QVERIFY2(after.first() >= earliestMs && after.first() <= latestMs, qPrintable(measured.describe()));
    checkNothingLoggedButTheAnswer(measured);
}

void TestEarlyCycles::networkChanges_data()
{
    QTest::addColumn<QStringList>("setUp");    // before the executable starts
    QTest::addColumn<QStringList>("changes");  // once its first cycle is through
    QTest::addColumn<int>("cycles");           // the pages asked so often after the change
    QTest::addColumn<int>("earliestMs");       // the first of them, from the change on
    QTest::addColumn<int>("latestMs");

    // A burst of news: the interface, its two addresses, their routes.
    QTest::newRow("an interface comes with an IPv4 and an IPv6 address")
        << QStringList{} << QStringList{kVeth + u';' + kIpv4.mid(3) + u';' + kIpv6.mid(3)} << 1 << 0 << 2000;
    QTest::newRow("the interface goes") << QStringList{kVeth, kIpv4, kIpv6} << QStringList{u"ip:link del dev qa"_s}
                                        << 1 << 0 << 2000;
    QTest::newRow("an IPv4 default route") << QStringList{kVeth, kIpv4} << QStringList{kDefaultRoute} << 1 << 0 << 2000;
    QTest::newRow("an IPv6 default route")
        << QStringList{kVeth, kIpv6} << QStringList{u"ip:route add default via 2001:db8:1::1 dev qa"_s} << 1 << 0 << 2000;
    // Three probes take about 3 s: an address still on probation is no way out yet.
    QTest::newRow("an IPv6 address once past duplicate-address detection")
        << QStringList{u"ip:link add name qa type veth peer name qb"_s,
                       u"write:/proc/sys/net/ipv6/conf/qa/dad_transmits=3"_s,
                       u"ip:link set dev qa up;link set dev qb up"_s}
        << QStringList{u"ip:address add 2001:db8:2::2/64 dev qa"_s} << 1 << 2500 << 6000;
    // News that changes nothing of the way out.
    QTest::newRow("an IPv6 lifetime refresh")
        << QStringList{kVeth, kIpv6}
        << QStringList{u"ip:address change 2001:db8:1::2/64 dev qa valid_lft 3000 preferred_lft 2000 nodad"_s} << 0 << 0
        << 0;
    QTest::newRow("a global address on the loopback")
        << QStringList{} << QStringList{u"ip:address add 203.0.113.50/32 dev lo"_s} << 0 << 0 << 0;
    QTest::newRow("a route that is not the default one")
        << QStringList{kVeth, kIpv4} << QStringList{u"ip:route add 203.0.113.0/24 via 198.51.100.1 dev qa"_s} << 0 << 0
        << 0;
}

void TestEarlyCycles::networkChanges()
{
    QFETCH(QStringList, setUp);
    QFETCH(QStringList, changes);
    QFETCH(int, cycles);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);

    Scenario scenario;
    // With Intervall=3600 no timed cycle comes; the first second after the start is left quiet.
    scenario.steps = setUp + QStringList{u"start"_s, u"requests:1"_s, u"wait:1500"_s, u"mark"_s} + changes;
    scenario.watchMs = std::max(latestMs, 2000) + 2000;
    const std::optional<Measured> measured = run(scenario);
    if (!measured)
        return;

    checkCyclesAfterTheMark(*measured, cycles, earliestMs, latestMs);
}

void TestEarlyCycles::wakeUps_data()
{
    QTest::addColumn<QStringList>("setUp");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("cycles");  // after the mark, which the events hold
    QTest::addColumn<int>("earliestMs");
    QTest::addColumn<int>("latestMs");

    const QStringList online{kVeth, kIpv4, kDefaultRoute};
    const QStringList noRoute{kVeth, kIpv4};
    QTest::newRow("woken with a default route") << online << QStringList{u"mark"_s, u"wake:false"_s} << 1 << 0 << 2000;
    QTest::newRow("going to sleep") << online << QStringList{u"mark"_s, u"wake:true"_s} << 0 << 0 << 0;
    QTest::newRow("a wake-up said by another program than logind")
        << online << QStringList{u"mark"_s, u"wake-by-another:false"_s} << 0 << 0 << 0;
    // The network joined 3 s after the wake-up: one cycle, once the route is there.
    QTest::newRow("woken before the network is back")
        << noRoute << QStringList{u"wake:false"_s, u"wait:3000"_s, u"mark"_s, kDefaultRoute} << 1 << 0 << 2000;
    QTest::newRow("woken, and no network within 10 s")
        << noRoute << QStringList{u"mark"_s, u"wake:false"_s} << 1 << 9500 << 11500;
}

void TestEarlyCycles::wakeUps()
{
    QFETCH(QStringList, setUp);
    QFETCH(QStringList, events);
    QFETCH(int, cycles);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);

    Scenario scenario;
    scenario.bus = true;
    scenario.steps = setUp + QStringList{u"start"_s, u"requests:1"_s, u"wait:1500"_s} + events;
    scenario.watchMs = std::max(latestMs, 2000) + 2000;
    const std::optional<Measured> measured = run(scenario);
    if (!measured)
        return;

    checkCyclesAfterTheMark(*measured, cycles, earliestMs, latestMs);
}

// A page that gives no usable answer twice, then answers: asked again after 10 s and 20 s, not
// an hour later, and the answer is logged within a minute.
void TestEarlyCycles::lineComesBack()
{
    Scenario scenario;
    scenario.answer = "";
    scenario.steps = {u"built-in-pages-here"_s, u"start"_s, u"requests:2"_s, u"page:203.0.113.7"_s, u"requests:3"_s};
    scenario.watchMs = 1000;
    const std::optional<Measured> measured = run(scenario);
    if (!measured)
        return;

    const QList<qint64>& at = measured->requests;
    QVERIFY2(at.size() == 3, qPrintable(measured->describe()));
    QVERIFY2(at[1] - at[0] >= 10000 && at[1] - at[0] < 11500, qPrintable(measured->describe()));
    QVERIFY2(at[2] - at[1] >= 20000 && at[2] - at[1] < 21500, qPrintable(measured->describe()));
    QVERIFY2(at[2] < 60000, qPrintable(measured->describe()));
    QStringList events = measured->log.filter(QRegularExpression(u"^(E: |\\d)"_s));
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0], kOffline);
    QVERIFY2(kStampedAnswer.match(events[1]).hasMatch(), qPrintable(measured->describe()));
}

int main(int argc, char* argv[])
{
    // The namespace's child is this executable again; it runs its scenario and nothing else.
    if (const std::optional<int> exitCode = SilentNameServerNamespace::runIfNamespaceChild(
            argc, argv, [](const QStringList& arguments, SilentNameServerNamespace&) { return runScenario(arguments); }))
        return *exitCode;
    QCoreApplication application(argc, argv);
    TestEarlyCycles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_earlycycles.moc"
