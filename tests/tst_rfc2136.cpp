/*
 * Runs followRfc2136 against a DNS server on this machine and checks both the result it reports
 * and the state the server is left in. A test builds its settings from a fresh server, calls once
 * with a time limit, then compares the server's zone serial, records and update count with what
 * they were. That second look catches a result that claims more or less than really happened. The
 * later tests replace the working server with one that mirrors, one that is paused and a port
 * where nobody listens, to tell final refusals from failures worth a retry. The last test checks
 * the key algorithm names and needs no server.
 */
#include "core/dns/Rfc2136Update.h"

#include "KnotServer.h"
#include "MirroringDnsServer.h"
#include "StoppedCall.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = DnsUpdateResult::Kind;

namespace {

// Names near the longest a name may be (255 bytes): a CNAME from one to the other, with its
// question, does not fit the 512 bytes of a datagram.
const QString kLongName = QString(63, u'a') + u'.' + QString(63, u'b') + u'.' + QString(63, u'c') + u'.'
                        + QString(44, u'd') + u".example.test"_s;
// Each name is 249 characters, so 251 bytes in a message. Header (12) and question (255) make 267;
// the answer adds 12 bytes before its target, and the target takes at least 239 even with the
// shared "example.test" compressed. That is 518, just past 512, so shortening a label may make the
// reply fit and leave the TCP case untested.
const QString kLongTarget = QString(63, u'e') + u'.' + QString(63, u'f') + u'.' + QString(63, u'g') + u'.'
                          + QString(44, u'h') + u".example.test"_s;

// Starts from settings the server accepts, so a test can change one field and know that the
// outcome depends on it.
DnsRecordSettings recordAt(const KnotServer& knot, const QString& name)
{
    DnsRecordSettings record;
    record.section = u"DNS-test"_s;
    record.name = name;
    record.server = u"127.0.0.1"_s;
    record.port = knot.port();
    record.zone = KnotServer::zone();
    record.keyName = KnotServer::keyName();
    record.keyAlgorithm = KnotServer::keyAlgorithm();
    record.keySecret = KnotServer::keySecret();
    return record;
}

// The limit starts running here, not when the exchange begins, so call it right where the context
// is used. No stop flag is set; a test that wants one adds it.
DnsExchangeContext within(std::chrono::milliseconds limit)
{
    DnsExchangeContext context;
    context.deadline = QDeadlineTimer(limit);
    return context;
}

QString describe(const DnsUpdateResult& result)
{
    // Indexed by the enum's number, so the order must match that of DnsUpdateResult::Kind, and a
    // kind added there needs its name here.
    static const char* const kinds[] = {"Updated", "AlreadyHeld", "Retry", "Refused"};
    return u"%1 (%2)"_s.arg(QLatin1StringView(kinds[int(result.kind)]), result.reason);
}

} // namespace

// QTest pairs a test with its rows by name alone: x_data() runs before x(). Rename both together,
// or QFETCH finds no data.
class TestRfc2136 : public QObject {
    Q_OBJECT

private slots:
    void updatesAndReadsBack_data();
    void updatesAndReadsBack();
    void leavesARecordThatHoldsTheAddress_data();
    void leavesARecordThatHoldsTheAddress();
    void asksTheServerForTheZone_data();
    void asksTheServerForTheZone();
    void refusals_data();
    void refusals();
    void replyThatDoesNotVerifyIsRefused();
    void silentServerEndsOnTheDeadline();
    void stopEndsTheWaitOnASilentServer();
    void portWithoutServerIsRetry();
    void supportedKeyAlgorithms_data();
    void supportedKeyAlgorithms();
};

void TestRfc2136::updatesAndReadsBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ipVersion");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("server");

    QTest::newRow("A record") << u"home.example.test"_s << 4 << u"203.0.113.7"_s << u"127.0.0.1"_s;
    // The trailing dot marks the name as absolute; it must reach the same record as the spelling
    // without it.
    QTest::newRow("AAAA record") << u"home6.example.test."_s << 6 << u"2001:db8:77::5"_s << u"127.0.0.1"_s;
    QTest::newRow("a name that does not exist yet") << u"fresh.example.test"_s << 4 << u"203.0.113.8"_s
                                                    << u"127.0.0.1"_s;
    // The set is asked over TCP (its reply does not fit a datagram); the update leaves one record.
    QTest::newRow("a set of sixty, one of them the address") << u"crowd.example.test"_s << 4
                                                             << u"198.51.100.33"_s << u"127.0.0.1"_s;
    QTest::newRow("server given by name") << u"home.example.test"_s << 4 << u"203.0.113.9"_s << u"localhost"_s;
}

// Expects one update that leaves the address as the only record of its type. In the row with sixty
// records the address is already among them, yet the result must be Updated and not AlreadyHeld,
// as the other fifty-nine have to go.
void TestRfc2136::updatesAndReadsBack()
{
    QFETCH(QString, name);
    QFETCH(int, ipVersion);
    QFETCH(QString, address);
    QFETCH(QString, server);

    const KnotServer knot;
    DnsRecordSettings record = recordAt(knot, name);
    record.server = server;
    const quint32 serialBefore = knot.serial();

    const DnsUpdateResult result = followRfc2136(record, address, ipVersion, within(10s));
    QVERIFY2(result.kind == Kind::Updated, qPrintable(describe(result) + u"\n"_s + QString::fromUtf8(knot.log())));
    QVERIFY(result.reason.isEmpty());
    // Relative to the serial read before, so the zone's starting serial doesn't matter. A second
    // change to the zone would make it two higher.
    QCOMPARE(knot.serial(), serialBefore + 1);
    QCOMPARE(knot.records(name, ipVersion == 6 ? u"AAAA"_s : u"A"_s), QStringList{address});
    QCOMPARE(knot.updatesProcessed(), 1);
}

void TestRfc2136::leavesARecordThatHoldsTheAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ipVersion");
    QTest::addColumn<QString>("address");

    QTest::newRow("A record") << u"home.example.test"_s << 4 << u"192.0.2.1"_s;
    // The same address as 2001:db8::1 in other characters: a comparison of text would miss the
    // match and send a needless update.
    QTest::newRow("AAAA record, the address written out longer") << u"home6.example.test"_s << 6
                                                                  << u"2001:0db8:0:0::1"_s;
}

void TestRfc2136::leavesARecordThatHoldsTheAddress()
{
    QFETCH(QString, name);
    QFETCH(int, ipVersion);
    QFETCH(QString, address);

    const KnotServer knot;
    const quint32 serialBefore = knot.serial();

    const DnsUpdateResult result = followRfc2136(recordAt(knot, name), address, ipVersion, within(10s));
    QVERIFY2(result.kind == Kind::AlreadyHeld, qPrintable(describe(result)));
    QCOMPARE(knot.serial(), serialBefore);
    // The unchanged serial alone would not show an update that was sent but altered nothing; this
    // count does.
    QCOMPARE(knot.updatesProcessed(), 0);
}

void TestRfc2136::asksTheServerForTheZone_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("below the apex") << u"home.example.test"_s;
    // There is no record to start from here, so the zone has to be found from a name that doesn't
    // exist.
    QTest::newRow("a name below the apex that does not exist yet") << u"new.example.test"_s;
    QTest::newRow("at the apex") << u"example.test"_s;
}

void TestRfc2136::asksTheServerForTheZone()
{
    QFETCH(QString, name);

    const KnotServer knot;
    DnsRecordSettings record = recordAt(knot, name);
    // An empty zone makes followRfc2136 ask the server which zone the name belongs to.
    record.zone.clear();
    const quint32 serialBefore = knot.serial();

    // The update names the zone: the server takes it only where that is its zone.
    const DnsUpdateResult result = followRfc2136(record, u"203.0.113.44"_s, 4, within(10s));
    QVERIFY2(result.kind == Kind::Updated, qPrintable(describe(result) + u"\n"_s + QString::fromUtf8(knot.log())));
    QCOMPARE(knot.serial(), serialBefore + 1);
    QCOMPARE(knot.records(name, u"A"_s), QStringList{u"203.0.113.44"_s});
}

void TestRfc2136::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QString>("keySecret");
    QTest::addColumn<QString>("reason");

    const QString home = u"home.example.test"_s;
    const QString zone = KnotServer::zone();
    const QString key = KnotServer::keyName();
    const QString secret = KnotServer::keySecret();
    const QString wrongSecret = u"c2BoqfV7UEVrUIEicTmuQHUxtwIfhjTvs5AmRF3lhNSaio43"_s;

    // The key's name is known but the signature doesn't match, hence BADSIG; a name the server has
    // no key for gives BADKEY.
    QTest::newRow("wrong secret") << home << zone << key << wrongSecret << u"BADSIG"_s;
    QTest::newRow("wrong secret, zone asked of the server") << home << QString() << key << wrongSecret
                                                            << u"BADSIG"_s;
    QTest::newRow("key the server does not know") << home << zone << u"other-key."_s << secret << u"BADKEY"_s;
    // Only the update itself meets the refusal: the questions before it are answered.
    QTest::newRow("a zone the server is not the primary of") << home << u"home.example.test."_s << key << secret
                                                             << u"NOTAUTH"_s;
    // A name that holds a CNAME may hold no other data, so an A record can't be put beside it.
    QTest::newRow("CNAME at the name") << u"cam.example.test"_s << zone << key << secret << u"CNAME"_s;
    QTest::newRow("CNAME at the name, zone asked of the server") << u"cam.example.test"_s << QString() << key
                                                                 << secret << u"CNAME"_s;
    // Over UDP the server sends the question alone, marked truncated.
    QTest::newRow("CNAME at the name in a reply too large for a datagram")
        << kLongName << zone << key << secret << u"CNAME"_s;
}

void TestRfc2136::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, zone);
    QFETCH(QString, keyName);
    QFETCH(QString, keySecret);
    QFETCH(QString, reason);

    // The long CNAME is added for each row, though just the last one asks for it. The dots at the
    // end keep both names absolute, so the zone's own name isn't appended to them.
    const KnotServer knot(kLongName.toLatin1() + ". CNAME " + kLongTarget.toLatin1() + '.');
    DnsRecordSettings record = recordAt(knot, name);
    record.zone = zone;
    record.keyName = keyName;
    record.keySecret = keySecret;
    const quint32 serialBefore = knot.serial();
    // Taken from the server rather than written out, as the rows use different names; a name
    // without A records has to stay without them.
    const QStringList recordsBefore = knot.records(name, u"A"_s);

    const DnsUpdateResult result = followRfc2136(record, u"203.0.113.50"_s, 4, within(10s));
    QVERIFY2(result.kind == Kind::Refused, qPrintable(describe(result)));
    QCOMPARE(result.reason, reason);
    QCOMPARE(knot.serial(), serialBefore);
    QCOMPARE(knot.records(name, u"A"_s), recordsBefore);
}

// Here it is the reply whose signature fails, and the result is the same as when the server
// rejects ours: Refused with BADSIG.
void TestRfc2136::replyThatDoesNotVerifyIsRefused()
{
    const MirroringDnsServer mirror;
    DnsRecordSettings record;
    record.name = u"home.example.test"_s;
    record.server = u"127.0.0.1"_s;
    record.port = mirror.port();
    record.zone = KnotServer::zone();
    record.keyName = KnotServer::keyName();
    record.keySecret = KnotServer::keySecret();

    const DnsUpdateResult result = followRfc2136(record, u"203.0.113.63"_s, 4, within(10s));
    QVERIFY2(result.kind == Kind::Refused, qPrintable(describe(result)));
    QCOMPARE(result.reason, u"BADSIG"_s);
    // A bad reply ends the exchange: a repeated or further question would raise the count to 2.
    QCOMPARE(mirror.received(), 1);
}

void TestRfc2136::silentServerEndsOnTheDeadline()
{
    KnotServer knot;
    // A paused server keeps its port open, so nothing comes back at all, not even an error. That
    // sets this case apart from portWithoutServerIsRetry.
    knot.pause();

    QElapsedTimer elapsed;
    elapsed.start();
    // The timer is started before within() sets the deadline, so the measured time covers the full
    // 1500 ms. The lower bound of 1450 leaves 50 ms for coarse clocks.
    const DnsUpdateResult result = followRfc2136(recordAt(knot, u"home.example.test"_s), u"203.0.113.60"_s, 4,
                                                 within(1500ms));
    const qint64 took = elapsed.elapsed();
    // Silence says nothing about the record or the key, so it must not count as a refusal.
    QVERIFY2(result.kind == Kind::Retry, qPrintable(describe(result)));
    QCOMPARE(result.reason, u"keine Antwort"_s);
    // It waited for its deadline, and ended rather than hung.
    QVERIFY2(took >= 1450 && took < 10000, qPrintable(QString::number(took)));
}

void TestRfc2136::stopEndsTheWaitOnASilentServer()
{
    KnotServer knot;
    knot.pause();
    const DnsRecordSettings record = recordAt(knot, u"home.example.test"_s);

    DnsUpdateResult result;
    const StoppedCall call = stopAfter(200ms, [&](const std::atomic<bool>* stop) {
        // The deadline lies about 9.8 s after the stop at 200 ms, so a return within 2 s of the
        // stop can't be the deadline's doing. Keep the two limits far apart.
        DnsExchangeContext context = within(10s);
        context.stop = stop;
        result = followRfc2136(record, u"203.0.113.61"_s, 4, context);
    });
    QVERIFY(call.stopped);
    QVERIFY2(call.ranAfterStop < 2s, qPrintable(QString::number(call.ranAfterStop.count())));
    QVERIFY2(result.kind == Kind::Retry, qPrintable(describe(result)));
}

void TestRfc2136::portWithoutServerIsRetry()
{
    // A port just free: the refusal comes back as an ICMP message to the datagram.
    quint16 port = 0;
    {
        // Binding without a port lets the system pick a free one. The inner scope closes the
        // socket again, so that the number is known but nobody listens on it.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost));
        port = probe.localPort();
    }
    DnsRecordSettings record;
    record.name = u"home.example.test"_s;
    record.server = u"127.0.0.1"_s;
    record.port = port;
    record.keyName = KnotServer::keyName();
    record.keySecret = KnotServer::keySecret();

    const DnsUpdateResult result = followRfc2136(record, u"203.0.113.62"_s, 4, within(10s));
    QVERIFY2(result.kind == Kind::Retry, qPrintable(describe(result)));
    // Told apart from a silent server, which gives "keine Antwort"; both are worth a retry.
    QCOMPARE(result.reason, u"keine Verbindung"_s);
}

void TestRfc2136::supportedKeyAlgorithms_data()
{
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<bool>("supported");

    QTest::newRow("hmac-sha256") << u"hmac-sha256"_s << true;
    // Case and a trailing dot don't count, as the name is written like a domain name.
    QTest::newRow("upper case, trailing dot") << u"HMAC-SHA512."_s << true;
    QTest::newRow("hmac-sha1") << u"hmac-sha1"_s << true;
    QTest::newRow("hmac-sha224: not in ldns") << u"hmac-sha224"_s << false;
    QTest::newRow("hmac-sha384: misspelt in ldns") << u"hmac-sha384"_s << false;
    QTest::newRow("md5") << u"hmac-md5"_s << false;
    // An empty name is not taken as a wish for some default algorithm.
    QTest::newRow("empty") << QString() << false;
}

void TestRfc2136::supportedKeyAlgorithms()
{
    QFETCH(QString, algorithm);
    QFETCH(bool, supported);

    QCOMPARE(isSupportedKeyAlgorithm(algorithm), supported);
}

// Sets up a QCoreApplication, which the sockets need, without requiring a display.
QTEST_GUILESS_MAIN(TestRfc2136)

#include "tst_rfc2136.moc"
