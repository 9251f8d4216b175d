#include "KnotServer.h"
#include "LoopbackHttpServer.h"
#include "TestFiles.h"

#include "core/watch/DateTexts.h"
#include "core/watch/Watcher.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using Reply = LoopbackHttpServer::Reply;

const QDateTime kClock(QDate(2026, 3, 5), QTime(9, 7, 3));
const QString kName = u"home.example.test"_s;

Reply answer(const QByteArray& body, int status = 200)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

DnsRecordSettings knotRecord(const KnotServer& knot, const QString& secret = KnotServer::keySecret())
{
    DnsRecordSettings record;
    record.section = u"DNS"_s;
    record.protocol = DnsProtocol::Rfc2136;
    record.name = kName;
    record.server = u"127.0.0.1"_s;
    record.port = knot.port();
    record.keyName = KnotServer::keyName();
    record.keyAlgorithm = KnotServer::keyAlgorithm();
    record.keySecret = secret;
    return record;
}

DnsRecordSettings providerRecord(const LoopbackHttpServer& provider, const QString& password = u"geheim"_s)
{
    DnsRecordSettings record;
    record.section = u"DNS-provider"_s;
    record.protocol = DnsProtocol::Dyndns2;
    record.name = u"cam.example.net"_s;
    record.url = provider.url("/nic/update");
    record.username = u"anna"_s;
    record.password = password;
    return record;
}

// A watcher of the test's own, with what it logs; made anew, it is a restart on the same folder.
class WatchedRecords {
public:
    // Several echo URLs: a changed address goes out once a second page confirms it.
    WatchedRecords(const QString& folder, const QStringList& echoUrls, const QList<DnsRecordSettings>& records,
                   std::chrono::milliseconds firstRetryWait = 60s, std::chrono::milliseconds recordLimit = 10s)
    {
        WatcherSeams seams;
        seams.askRouter = false;
        seams.now = [] { return kClock; };
        seams.dailyLogFolder = folder;
        seams.dnsFirstRetryWait = firstRetryWait;
        seams.dnsRecordLimit = recordLimit;
        watcher = std::make_unique<Watcher>(seams);
        QObject::connect(watcher.get(), &Watcher::logEntry, watcher.get(), [this](const QString& line) { log << line; });
        Configuration settings;
        settings.iInterval = 3600;
        settings.bConfirm = echoUrls.size() > 1;
        settings.slUrls = echoUrls;
        settings.dnsRecords = records;
        watcher->start(settings);
    }

    bool cycleEnds()
    {
        QSignalSpy ended(watcher.get(), &Watcher::cycleEnded);
        while (watcher->cycleRunning()) {
            if (!ended.wait(30000))
                return false;
        }
        return true;
    }

    bool nextCycleEnds()
    {
        watcher->Timer1Timer();
        return cycleEnds();
    }

    QStringList dnsLines() const { return log.filter(QRegularExpression(u"^DNS: "_s)); }

    std::unique_ptr<Watcher> watcher;
    QStringList log;
};
} // namespace

// The DNS records behind a real watcher: a change reaches them as the last step of its handling,
// what they hold is compared before anything is sent, failures are tried again, refusals are
// remembered, and none of it holds up the other channels or the end of the program.
class TestDnsRecords : public QObject {
    Q_OBJECT

private slots:
    void init();
    void recordFollowsTheAddressAndNotTheRest();
    void restartOnTheSameAddressSendsNothing_data();
    void restartOnTheSameAddressSendsNothing();
    void refusalStopsTheRecordAcrossRestarts_data();
    void refusalStopsTheRecordAcrossRestarts();
    void passingFailureIsTriedAgainWithBackOff();
    void silentServerHoldsUpNothingElse();
    void stopEndsAnExchangeAtOnce();

private:
    QString dailyLogText() const;

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<LoopbackHttpServer> m_echo;
};

void TestDnsRecords::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_echo = std::make_unique<LoopbackHttpServer>();
    m_echo->setReply("/ip", answer("192.0.2.77"));
    m_echo->setReply("/second", answer("192.0.2.77"));
}

QString TestDnsRecords::dailyLogText() const
{
    return QString::fromUtf8(fileContents(QDir(m_folder->path()).filePath(dailyLogFileName(kClock.date()))));
}

// The record takes the leading address of each confirmed answer that goes out; further lines of
// the answer never go into DNS and are no DNS change, and a quiet cycle asks the server nothing.
// The second page is on another host by name, so that it counts as a second opinion.
void TestDnsRecords::recordFollowsTheAddressAndNotTheRest()
{
    KnotServer knot;
    const QString fqdn = kName + u'.';
    const QString second = u"http://localhost:%1/second"_s.arg(m_echo->port());
    WatchedRecords run(m_folder->path(), {m_echo->url("/ip"), second}, {knotRecord(knot)});
    QVERIFY(run.cycleEnds());
    QCOMPARE(run.dnsLines(), QStringList{u"DNS: home.example.test → 192.0.2.77"_s});
    QCOMPARE(knot.records(fqdn, u"A"_s), QStringList{u"192.0.2.77"_s});

    m_echo->setReply("/ip", answer("198.51.100.9\nFritzBox"));
    m_echo->setReply("/second", answer("198.51.100.9"));
    QVERIFY(run.nextCycleEnds());
    QCOMPARE(knot.records(fqdn, u"A"_s), QStringList{u"198.51.100.9"_s});
    const int updates = knot.updatesProcessed();
    const quint32 serial = knot.serial();

    // Only the further line changed; then nothing changed. A silent server would show any
    // question as a failure in the log.
    m_echo->setReply("/ip", answer("198.51.100.9\nSpeedport"));
    QVERIFY(run.nextCycleEnds());
    QVERIFY(run.log.last().startsWith(u"5-3-26 09:07:03: 198.51.100.9"_s));
    // A change that no second page confirms goes nowhere, DNS included.
    m_echo->setReply("/ip", answer("203.0.113.66"));
    run.log.clear();
    QVERIFY(run.nextCycleEnds());
    QVERIFY(run.watcher->lastCycle().disputed);
    m_echo->setReply("/ip", answer("198.51.100.9\nSpeedport"));
    QVERIFY(run.nextCycleEnds());
    QCOMPARE(run.dnsLines(), QStringList());
    run.log.clear();
    knot.pause();
    QVERIFY(run.nextCycleEnds());
    knot.resume();
    QCOMPARE(run.dnsLines(), QStringList());
    QCOMPARE(knot.updatesProcessed(), updates);
    QCOMPARE(knot.serial(), serial);
}

void TestDnsRecords::restartOnTheSameAddressSendsNothing_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::newRow("rfc2136: the server is asked") << false;
    QTest::newRow("dyndns2: the last accepted update is remembered") << true;
}

void TestDnsRecords::restartOnTheSameAddressSendsNothing()
{
    QFETCH(bool, overHttp);

    const KnotServer knot;
    LoopbackHttpServer provider;
    provider.setReply("/nic/update", answer("good 192.0.2.77"));
    const DnsRecordSettings record = overHttp ? providerRecord(provider) : knotRecord(knot);
    {
        WatchedRecords first(m_folder->path(), {m_echo->url("/ip")}, {record});
        QVERIFY(first.cycleEnds());
        QCOMPARE(first.dnsLines(), QStringList{u"DNS: %1 → 192.0.2.77"_s.arg(record.name)});
    }
    const quint32 serial = knot.serial();
    const int requests = provider.requestCount("/nic/update");

    WatchedRecords again(m_folder->path(), {m_echo->url("/ip")}, {record});
    QVERIFY(again.cycleEnds());
    QCOMPARE(again.dnsLines(), QStringList{u"DNS: %1 zeigt schon auf 192.0.2.77."_s.arg(record.name)});
    QCOMPARE(knot.serial(), serial);
    QCOMPARE(provider.requestCount("/nic/update"), requests);
    // What is remembered names the record, never its password nor its URL.
    const QByteArray state = fileContents(QDir(m_folder->path()).filePath(u"dns-state.json"_s));
    QVERIFY(!state.contains("geheim") && !state.contains("/nic/update") && !state.contains(KnotServer::keySecret().toUtf8()));
}

void TestDnsRecords::refusalStopsTheRecordAcrossRestarts_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::addColumn<QString>("reason");
    QTest::newRow("rfc2136: a wrong secret") << false << u"BADSIG"_s;
    QTest::newRow("dyndns2: a wrong password") << true << u"badauth"_s;
}

// The other channels still get the change; the refusal holds across a restart without a word to
// the server, and corrected settings lift it.
void TestDnsRecords::refusalStopsTheRecordAcrossRestarts()
{
    QFETCH(bool, overHttp);
    QFETCH(QString, reason);

    const KnotServer knot;
    LoopbackHttpServer provider;
    provider.setReply("/nic/update", answer("badauth"));
    const QString wrongSecret = u"d3Jvbmcgc2VjcmV0IGJ5dGVzIGZvciB0aGUga2V5"_s;
    const DnsRecordSettings refused = overHttp ? providerRecord(provider, u"falsch"_s) : knotRecord(knot, wrongSecret);
    const QString stopped = u"DNS: %1: %2 – keine Updates mehr, bis die Einstellungen geändert sind."_s.arg(refused.name, reason);
    {
        WatchedRecords first(m_folder->path(), {m_echo->url("/ip")}, {refused});
        QSignalSpy failed(first.watcher.get(), &Watcher::dnsRecordFailed);
        QVERIFY(first.cycleEnds());
        QCOMPARE(first.dnsLines(), QStringList{stopped});
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(1).toString(), reason);
        QVERIFY(dailyLogText().contains(u"5-3-26 09:07:03: 192.0.2.77"_s));
    }
    const int updates = knot.updatesProcessed();
    const int requests = provider.requestCount("/nic/update");

    {
        WatchedRecords again(m_folder->path(), {m_echo->url("/ip")}, {refused});
        QSignalSpy failed(again.watcher.get(), &Watcher::dnsRecordFailed);
        QVERIFY(again.cycleEnds());
        QCOMPARE(again.dnsLines(), QStringList{stopped});
        QCOMPARE(failed.count(), 0);  // no new failure: nothing new for the desktop
    }
    QCOMPARE(knot.updatesProcessed(), updates);
    QCOMPARE(provider.requestCount("/nic/update"), requests);

    provider.setReply("/nic/update", answer("good 192.0.2.77"));
    WatchedRecords corrected(m_folder->path(), {m_echo->url("/ip")}, {overHttp ? providerRecord(provider) : knotRecord(knot)});
    QVERIFY(corrected.cycleEnds());
    QCOMPARE(corrected.dnsLines(), QStringList{u"DNS: %1 → 192.0.2.77"_s.arg(refused.name)});
    for (const QString& line : corrected.log + QStringList{QString::fromUtf8(fileContents(QDir(m_folder->path()).filePath(u"dns-state.json"_s)))})
        QVERIFY2(!line.contains(u"falsch"_s) && !line.contains(wrongSecret), qPrintable(line));
}

// 1, 2, 4 … times the first wait, on the records' own timer, with one notice for the desktop for
// the whole series.
void TestDnsRecords::passingFailureIsTriedAgainWithBackOff()
{
    LoopbackHttpServer provider;
    provider.setReply("/nic/update", answer("911"));
    WatchedRecords run(m_folder->path(), {m_echo->url("/ip")}, {providerRecord(provider)}, 1s);
    QSignalSpy failed(run.watcher.get(), &Watcher::dnsRecordFailed);
    QVERIFY(run.cycleEnds());
    QTRY_COMPARE_WITH_TIMEOUT(provider.requestCount("/nic/update"), 2, 10000);
    provider.setReply("/nic/update", Reply{.status = 503, .reason = "Service Unavailable"});
    QTRY_COMPARE_WITH_TIMEOUT(provider.requestCount("/nic/update"), 3, 10000);
    provider.setReply("/nic/update", answer("good 192.0.2.77"));
    QTRY_VERIFY_WITH_TIMEOUT(run.log.contains(u"DNS: cam.example.net → 192.0.2.77"_s), 20000);

    QCOMPARE(run.dnsLines(), (QStringList{u"DNS: cam.example.net: 911 – neuer Versuch um 09:07:04."_s,
                                          u"DNS: cam.example.net: 911 – neuer Versuch um 09:07:05."_s,
                                          u"DNS: cam.example.net: HTTP 503 – neuer Versuch um 09:07:07."_s,
                                          u"DNS: cam.example.net → 192.0.2.77"_s}));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(provider.requestCount("/nic/update"), 4);
}

// A record whose server stays silent takes its own time limit, after the daily log has its line;
// the record after it is still updated.
void TestDnsRecords::silentServerHoldsUpNothingElse()
{
    KnotServer knot;
    knot.pause();
    LoopbackHttpServer provider;
    provider.setReply("/nic/update", answer("good 192.0.2.77"));
    WatchedRecords run(m_folder->path(), {m_echo->url("/ip")}, {knotRecord(knot), providerRecord(provider)}, 60s, 1s);
    QVERIFY(run.cycleEnds());
    QVERIFY(dailyLogText().contains(u"5-3-26 09:07:03: 192.0.2.77"_s));
    const QStringList lines = run.dnsLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(u"DNS: home.example.test: "_s) && lines.at(0).endsWith(u" – neuer Versuch um 09:08:03."_s),
             qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), u"DNS: cam.example.net → 192.0.2.77"_s);
}

void TestDnsRecords::stopEndsAnExchangeAtOnce()
{
    KnotServer knot;
    knot.pause();
    WatchedRecords run(m_folder->path(), {m_echo->url("/ip")}, {knotRecord(knot)});
    QTRY_VERIFY(dailyLogText().contains(u"192.0.2.77"_s));
    QVERIFY(run.watcher->cycleRunning());
    // It waits 1 s at most for the thread, and says whether the thread ended.
    QVERIFY(run.watcher->endCycleThread());
    QCOMPARE(run.dnsLines(), QStringList());
}

QTEST_GUILESS_MAIN(TestDnsRecords)
#include "tst_dnsrecords.moc"
