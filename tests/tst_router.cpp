#include "EchoPage.h"
#include "EventsUntil.h"
#include "KnotServer.h"
#include "MiniUpnpRouter.h"
#include "RefusingBuiltInPages.h"
#include "SilentNameServerNamespace.h"

#include "core/address/OpinionTally.h"
#include "core/router/PublicAddress.h"
#include "core/router/RouterOpinion.h"
#include "core/router/RouterLogLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The executable as a user starts it headless, with an INI file of the test's own; what it logs
// comes on standard error. Its daily logs go to a folder of the test's.
class HeadlessQuorix {
public:
    explicit HeadlessQuorix(const QByteArray& ini)
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        QFile file(m_dir.filePath(u"router.ini"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            throw std::runtime_error("cannot write the INI file");
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "http_proxy", "https_proxy",
                                 "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_dir.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
        environment.insert(u"XDG_STATE_HOME"_s, m_dir.filePath(u"state"_s));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.start(QStringLiteral(QUORIX_EXECUTABLE), {u"--config"_s, file.fileName()});
        if (!m_process.waitForStarted())
            throw std::runtime_error("the executable does not start");
    }
    ~HeadlessQuorix()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    QStringList logLines()
    {
        m_stderr += m_process.readAllStandardError();
        return QString::fromUtf8(m_stderr).split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList lines(const QString& start)
    {
        return logLines().filter(QRegularExpression(u"^"_s + QRegularExpression::escape(start)));
    }

    // Every line of every daily log the program wrote.
    QStringList dailyLogLines() const
    {
        QStringList lines;
        QDirIterator files(m_dir.filePath(u"state"_s), {u"*_Log.txt"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_stderr;
};

void print(const char* name, const QString& value)
{
    std::printf("%s %s\n", name, qPrintable(value));
}

QByteArray pageIni(const EchoPage& page, const QByteArray& more = {})
{
    return "[Prog]\nIntervall=3600\n" + more + "[Link]\nURL=" + page.url().toUtf8() + "\n";
}

// Inside the namespace, with miniupnpd as the LAN's router.
//   startup <WAN address>: the event-log lines of the router once discovery has ended, as "line <text>"
int startUpLines(const QString& wanAddress)
{
    MiniUpnpRouter router(wanAddress);
    EchoPage page("198.51.100.7");
    HeadlessQuorix quorix(pageIni(page));
    processEventsUntil([&] { return !quorix.lines(u"Router: "_s).isEmpty(); }, 15000);
    // One line, not one for each of its questions.
    processEventsUntil([] { return false; }, 1000);
    for (const QString& line : quorix.lines(u"Router: "_s))
        print("line", line);
    return 0;
}

//   change <first page's answer> [<second page's answer>]: with Intervall=3600, the router and the
//   pages (the second on a host name of its own) give 11.22.33.44 until the program has logged it
//   and found the router; then the router's WAN address becomes 11.22.33.45 and the pages give
//   the answers named. Prints the time from that change to the next daily log line as
//   "changed <ms>", the daily log as "daily <line>", and the confirmation's and router's lines
//   after the change as "line <text>". The built-in pages refuse: the test's pages decide.
int changeOfTheWanAddress(const QStringList& answers)
{
    MiniUpnpRouter router(u"11.22.33.44"_s);
    const RefusingBuiltInPages refusing;
    EchoPage firstPage("11.22.33.44");
    std::optional<EchoPage> secondPage;
    QByteArray ini = pageIni(firstPage);
    if (answers.size() > 1) {
        secondPage.emplace("11.22.33.44");
        ini += "URL2=" + secondPage->url().replace(u"127.0.0.1"_s, QString::fromLatin1(SilentNameServerNamespace::kDualStackHost)).toUtf8() + "\n";
    }
    HeadlessQuorix quorix(ini);
    if (!processEventsUntil([&] { return quorix.dailyLogLines().size() == 1 && !quorix.lines(u"Router: "_s).isEmpty(); }, 15000)) {
        std::fprintf(stderr, "no first answer and router: %s\n", qPrintable(quorix.logLines().join(u" | "_s)));
        return 1;
    }
    const qsizetype linesBefore = quorix.logLines().size();
    QElapsedTimer sinceChange;
    sinceChange.start();
    firstPage.setAnswer(answers.value(0).toUtf8());
    if (secondPage)
        secondPage->setAnswer(answers.value(1).toUtf8());
    router.setWanAddress(u"11.22.33.45"_s);
    if (processEventsUntil([&] { return quorix.dailyLogLines().size() > 1; }, 10000))
        print("changed", QString::number(sinceChange.elapsed()));
    else
        std::fprintf(stderr, "the router said: %s\n", qPrintable(router.daemonOutput()));
    // A line that comes once comes no more in further cycles. The router's WAN side lies in this
    // namespace, so its new address is a network change here too, whose cycle comes a second later.
    processEventsUntil([] { return false; }, 1500);
    for (const QString& line : quorix.dailyLogLines())
        print("daily", line);
    for (const QString& line : quorix.logLines().sliced(linesBefore))
        print(line.startsWith(u"Q: "_s) || line.startsWith(u"Router: "_s) ? "line" : "other", line);
    return 0;
}

//   dns: as change with a page that agrees, and with Knot DNS keeping home.example.test for the
//   watcher. Prints the time from the router's change until the record holds the new address as
//   "followed <ms>", and the DNS lines of the log as "line <text>".
int recordFollowsTheRouter()
{
    MiniUpnpRouter router(u"11.22.33.44"_s);
    const RefusingBuiltInPages refusing;
    const KnotServer knot;
    EchoPage page("11.22.33.44");
    const QByteArray dns = "[DNS]\nProtocol=rfc2136\nName=home.example.test\nServer=127.0.0.1\nPort="
                         + QByteArray::number(knot.port()) + "\nKeyName=" + KnotServer::keyName().toUtf8()
                         + "\nKeyAlgorithm=" + KnotServer::keyAlgorithm().toUtf8() + "\nKeySecret="
                         + KnotServer::keySecret().toUtf8() + "\n";
    HeadlessQuorix quorix(pageIni(page) + dns);
    const auto holds = [&](const QString& address) {
        return knot.records(u"home.example.test."_s, u"A"_s) == QStringList{address};
    };
    if (!processEventsUntil([&] { return holds(u"11.22.33.44"_s) && !quorix.lines(u"Router: "_s).isEmpty(); }, 15000)) {
        std::fprintf(stderr, "no first record and router: %s\n", qPrintable(quorix.logLines().join(u" | "_s)));
        return 1;
    }
    QElapsedTimer sinceChange;
    sinceChange.start();
    page.setAnswer("11.22.33.45");
    router.setWanAddress(u"11.22.33.45"_s);
    if (processEventsUntil([&] { return holds(u"11.22.33.45"_s); }, 10000))
        print("followed", QString::number(sinceChange.elapsed()));
    // Its line comes once the record has been read back.
    processEventsUntil([&] { return !quorix.lines(u"DNS: home.example.test → 11.22.33.45"_s).isEmpty(); }, 5000);
    for (const QString& line : quorix.lines(u"DNS: "_s))
        print("line", line);
    return 0;
}

//   ssdp <Router value>: the SSDP searches that reach the LAN in 4 s after the start, as "searches <count>"
int ssdpSearches(const QString& routerValue)
{
    MiniUpnpRouter lan(u"11.22.33.44"_s, false);
    const int listener = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(1900);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ip_mreq membership{};
    inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
    inet_pton(AF_INET, MiniUpnpRouter::kLanAddress, &membership.imr_interface);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || setsockopt(listener, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        std::perror("SSDP listener");
        return 1;
    }
    EchoPage page("198.51.100.7");
    HeadlessQuorix quorix(pageIni(page, "Router=" + routerValue.toUtf8() + "\n"));
    int searches = 0;
    processEventsUntil([&] {
        char datagram[2048];
        while (recv(listener, datagram, sizeof datagram, 0) > 0)
            searches += QByteArray(datagram, 8) == "M-SEARCH" ? 1 : 0;
        return false;
    }, 4000);
    close(listener);
    print("searches", QString::number(searches));
    return 0;
}

int runInRouterNamespace(const QStringList& arguments)
{
    int argc = 1;
    char name[] = "router-namespace";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    try {
        const QString scenario = arguments.value(0);
        if (scenario == u"startup"_s)
            return startUpLines(arguments.value(1));
        if (scenario == u"change"_s)
            return changeOfTheWanAddress(arguments.sliced(1));
        if (scenario == u"dns"_s)
            return recordFollowsTheRouter();
        if (scenario == u"ssdp"_s)
            return ssdpSearches(arguments.value(1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}

// The child's "name value" lines with this name.
QStringList values(const QByteArray& output, const QByteArray& name)
{
    QStringList found;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(name + ' '))
            found.append(QString::fromUtf8(line.mid(name.size() + 1)));
    return found;
}

} // namespace

// The router as a source of the WAN address: which addresses count as public, the lines that name
// it, and the real executable with Debian's miniupnpd as the router of a LAN of the test's own.
class TestRouter : public QObject {
    Q_OBJECT

private slots:
    void publicAddress_data();
    void publicAddress();
    void discoveryLine_data();
    void discoveryLine();
    void routersWordInTheTally_data();
    void routersWordInTheTally();
    void startUpLineNamesTheRouter_data();
    void startUpLineNamesTheRouter();
    void changeOfTheWanAddress_data();
    void changeOfTheWanAddress();
    void dnsRecordFollowsTheRouter();
    void routerOffSendsNoSearch_data();
    void routerOffSendsNoSearch();
};

void TestRouter::publicAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPublic");

    QTest::newRow("ordinary") << u"11.22.33.44"_s << true;
    QTest::newRow("just below 100.64/10") << u"100.63.255.255"_s << true;
    QTest::newRow("just above 100.64/10") << u"100.128.0.0"_s << true;
    QTest::newRow("just above 172.16/12") << u"172.32.0.1"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("0.0.0.0") << u"0.0.0.0"_s << false;
    QTest::newRow("10/8") << u"10.1.2.3"_s << false;
    QTest::newRow("172.16/12") << u"172.31.255.254"_s << false;
    QTest::newRow("192.168/16") << u"192.168.77.1"_s << false;
    QTest::newRow("carrier-grade NAT, first") << u"100.64.0.0"_s << false;
    QTest::newRow("carrier-grade NAT") << u"100.64.3.9"_s << false;
    QTest::newRow("carrier-grade NAT, last") << u"100.127.255.255"_s << false;
    QTest::newRow("loopback") << u"127.0.0.1"_s << false;
    QTest::newRow("link-local") << u"169.254.10.20"_s << false;
    QTest::newRow("TEST-NET-1") << u"192.0.2.1"_s << false;
    QTest::newRow("TEST-NET-2") << u"198.51.100.4"_s << false;
    QTest::newRow("TEST-NET-3") << u"203.0.113.7"_s << false;
    QTest::newRow("benchmarking") << u"198.19.255.1"_s << false;
    QTest::newRow("multicast") << u"224.0.0.1"_s << false;
    QTest::newRow("reserved") << u"250.1.1.1"_s << false;
    QTest::newRow("three parts") << u"11.22.33"_s << false;
    QTest::newRow("part above 255") << u"11.22.33.256"_s << false;
    QTest::newRow("blank around") << u" 11.22.33.44"_s << false;
    QTest::newRow("IPv6") << u"2001:4860::1"_s << false;
}

void TestRouter::publicAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, isPublic);
    QCOMPARE(isPublicIPv4Address(address), isPublic);
}

void TestRouter::discoveryLine_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("wanAddress");
    QTest::addColumn<QString>("line");

    QTest::newRow("UPnP") << int(RouterWay::UPnP) << u"11.22.33.44"_s << u"Router: 192.168.77.1 (UPnP), WAN 11.22.33.44"_s;
    QTest::newRow("NAT-PMP") << int(RouterWay::NatPmp) << u"11.22.33.44"_s
                             << u"Router: 192.168.77.1 (NAT-PMP), WAN 11.22.33.44"_s;
    QTest::newRow("carrier-grade NAT")
        << int(RouterWay::UPnP) << u"100.64.3.9"_s
        << u"Router: WAN 100.64.3.9 ist keine \u00F6ffentliche Adresse (Carrier-NAT?); die Welt sieht die Adresse der Echo-Seiten."_s;
    QTest::newRow("none") << int(RouterWay::UPnP) << QString() << u"Router: 192.168.77.1 (UPnP), keine WAN-Adresse"_s;
    QTest::newRow("0.0.0.0") << int(RouterWay::NatPmp) << u"0.0.0.0"_s
                             << u"Router: 192.168.77.1 (NAT-PMP), keine WAN-Adresse"_s;
}

void TestRouter::discoveryLine()
{
    QFETCH(int, way);
    QFETCH(QString, wanAddress);
    QFETCH(QString, line);
    Router router;
    router.way = RouterWay(way);
    router.lanAddress = u"192.168.77.1"_s;
    router.wanAddress = wanAddress;
    QCOMPARE(routerFoundLine(router), line);
}

void TestRouter::routersWordInTheTally_data()
{
    // The opinions as "source=address", in the order asked: the first page, the router, further pages.
    QTest::addColumn<QString>("standing");
    QTest::addColumn<QStringList>("opinions");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("handedOnFrom");  // empty: nothing is handed on
    QTest::addColumn<bool>("setAside");

    const QString a = u"11.22.33.44"_s;
    const QString b = u"11.22.33.45"_s;
    const QString lie = u"104.18.0.1"_s;
    const auto opinion = [](const char* source, const QString& address) { return QString::fromLatin1(source) + u'=' + address; };
    QTest::newRow("confirms the page") << a << QStringList{opinion("p1", b), opinion("router", b)}
                                       << int(Outcome::NewConfirmed) << u"p1"_s << false;
    QTest::newRow("with a page, outvotes a lying one")
        << a << QStringList{opinion("p1", lie), opinion("router", a), opinion("p2", a)} << int(Outcome::OldConfirmed)
        << QString() << false;
    QTest::newRow("with a later page, confirms a new address; the page's answer goes out")
        << a << QStringList{opinion("p1", lie), opinion("router", b), opinion("p2", b)}
        << int(Outcome::OtherConfirmed) << u"p2"_s << false;
    QTest::newRow("alone, holds nothing back") << a << QStringList{opinion("p1", b), opinion("router", a)}
                                               << int(Outcome::Unopposed) << u"p1"_s << true;
    QTest::newRow("against two agreeing pages") << a << QStringList{opinion("p1", b), opinion("router", lie), opinion("p2", b)}
                                                << int(Outcome::NewConfirmed) << u"p1"_s << true;
    QTest::newRow("against two disagreeing pages")
        << a << QStringList{opinion("p1", b), opinion("router", lie), opinion("p2", u"5.6.7.8"_s)}
        << int(Outcome::Disputed) << QString() << true;
}

void TestRouter::routersWordInTheTally()
{
    QFETCH(QString, standing);
    QFETCH(QStringList, opinions);
    QFETCH(int, outcome);
    QFETCH(QString, handedOnFrom);
    QFETCH(bool, setAside);

    QList<Opinion> gathered;
    for (const QString& text : opinions) {
        const QStringList parts = text.split(u'=');
        const QString source = parts.first() == u"router"_s ? QString(kRouterOpinionSource) : parts.first();
        gathered.append({source, parts.first(), parts.last(), source == kRouterOpinionSource ? QStringList{} : QStringList{parts.last()}});
    }
    QCOMPARE(!setAsideLoneRouter(gathered).isEmpty(), setAside);
    Verdict verdict = tally(standing, gathered);
    chooseAPage(verdict, gathered);
    QCOMPARE(int(verdict.outcome), outcome);
    QCOMPARE(verdict.chosen < 0 ? QString() : gathered.at(verdict.chosen).source, handedOnFrom);
}

void TestRouter::startUpLineNamesTheRouter_data()
{
    QTest::addColumn<QString>("wanAddress");
    QTest::addColumn<QString>("line");

    QTest::newRow("public WAN address") << u"11.22.33.44"_s << u"Router: 192.168.77.1 (UPnP), WAN 11.22.33.44"_s;
    // miniupnpd keeps a reserved WAN address to itself: it names none and calls itself not
    // connected. The router is named all the same.
    QTest::newRow("reserved WAN address") << u"203.0.113.5"_s << u"Router: 192.168.77.1 (UPnP), keine WAN-Adresse"_s;
}

// Headless, the router found at start is named once, after the start-up report.
void TestRouter::startUpLineNamesTheRouter()
{
    QFETCH(QString, wanAddress);
    QFETCH(QString, line);
    const std::optional<QByteArray> output = SilentNameServerNamespace::outputOfChild({u"startup"_s, wanAddress});
    if (!output)
        return;
    QCOMPARE(values(*output, "line"), QStringList{line});
}

void TestRouter::changeOfTheWanAddress_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("handedOn");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("the page agrees") << QStringList{u"11.22.33.45"_s} << u"11.22.33.45"_s << QStringList{};
    QTest::newRow("a lying first page, outvoted by the router and the second page")
        << QStringList{u"104.18.0.1"_s, u"11.22.33.45"_s} << u"11.22.33.45"_s
        << QStringList{u"Q: 127.0.0.1 meldet 104.18.0.1, Router und dual.quorix.test melden 11.22.33.45 \u2013 "
                       "11.22.33.45 wird weitergegeben."_s};
    // As behind a VPN: the router's word is set aside, and the single page's change goes out.
    QTest::newRow("the router disagrees with every page")
        << QStringList{u"5.6.7.8"_s} << u"5.6.7.8"_s
        << QStringList{u"Router: WAN 11.22.33.45 weicht von allen Echo-Seiten ab (VPN, zweiter Anschluss?) \u2013 "
                       "bleibt unber\u00FCcksichtigt."_s};
}

// With an interval of an hour, the router's announcement of a new WAN address brings a cycle
// within 2 s, and the address that the router's word helped to confirm reaches the daily log.
void TestRouter::changeOfTheWanAddress()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, handedOn);
    QFETCH(QStringList, lines);
    const std::optional<QByteArray> output = SilentNameServerNamespace::outputOfChild(QStringList{u"change"_s} + answers);
    if (!output)
        return;
    const QStringList changed = values(*output, "changed");
    QVERIFY2(changed.size() == 1 && changed.first().toInt() < 2000, qPrintable(QString::fromUtf8(*output)));
    const QStringList daily = values(*output, "daily");
    QCOMPARE(daily.size(), 2);
    QVERIFY2(daily.first().endsWith(u": 11.22.33.44"_s), qPrintable(daily.first()));
    QVERIFY2(daily.last().endsWith(u": "_s + handedOn), qPrintable(daily.last()));
    // Later cycles hand nothing on: one that the router's news brings overrules the page that
    // still lies again, and the network change's cycle, which comes while the router is looked for
    // anew and so has no word from it, finds the two pages in dispute.
    const QStringList logged = values(*output, "line");
    QVERIFY2(logged.mid(0, lines.size()) == lines, qPrintable(QString::fromUtf8(*output)));
    for (const QString& later : logged.mid(lines.size()))
        QVERIFY2(later.endsWith(u"keine \u00C4nderung."_s) || later.endsWith(u"keine \u00C4nderung weitergegeben."_s),
                 qPrintable(QString::fromUtf8(*output)));
}

// With an interval of an hour, a DNS record follows the router's new WAN address within 5 s.
void TestRouter::dnsRecordFollowsTheRouter()
{
    const std::optional<QByteArray> output = SilentNameServerNamespace::outputOfChild({u"dns"_s});
    if (!output)
        return;
    const QStringList followed = values(*output, "followed");
    QVERIFY2(followed.size() == 1 && followed.first().toInt() < 5000, qPrintable(QString::fromUtf8(*output)));
    std::printf("the record followed the router in %s ms\n", qPrintable(followed.first()));
    QCOMPARE(values(*output, "line").filter(u" → "_s),
             (QStringList{u"DNS: home.example.test → 11.22.33.44"_s, u"DNS: home.example.test → 11.22.33.45"_s}));
}

void TestRouter::routerOffSendsNoSearch_data()
{
    QTest::addColumn<QString>("router");
    QTest::addColumn<bool>("searches");

    QTest::newRow("Router=0") << u"0"_s << false;
    QTest::newRow("Router=1") << u"1"_s << true;
    QTest::newRow("Router=nein") << u"nein"_s << true;
}

void TestRouter::routerOffSendsNoSearch()
{
    QFETCH(QString, router);
    QFETCH(bool, searches);
    const std::optional<QByteArray> output = SilentNameServerNamespace::outputOfChild({u"ssdp"_s, router});
    if (!output)
        return;
    const QStringList counted = values(*output, "searches");
    QCOMPARE(counted.size(), 1);
    QCOMPARE(counted.first().toInt() > 0, searches);
}

int main(int argc, char* argv[])
{
    // The namespace's child is this executable again; it runs one scenario and nothing else.
    if (const std::optional<int> exitCode = SilentNameServerNamespace::runIfNamespaceChild(
            argc, argv, [](const QStringList& arguments, SilentNameServerNamespace&) {
                return runInRouterNamespace(arguments);
            }))
        return *exitCode;
    QCoreApplication application(argc, argv);
    TestRouter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_router.moc"
