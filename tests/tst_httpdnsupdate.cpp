#include "core/dns/HttpDnsUpdate.h"

#include "LoopbackHttpServer.h"
#include "StoppedCall.h"
#include "TestCertificates.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = LoopbackHttpServer::Reply;
using Kind = DnsUpdateResult::Kind;

Q_DECLARE_METATYPE(DnsUpdateResult::Kind)

namespace {

constexpr QByteArrayView kPassword = "geheim wört:1";
constexpr QByteArrayView kUrlToken = "t0ken-5ecret";

DnsRecordSettings dyndns2Record(const QString& url, const QString& names)
{
    DnsRecordSettings record;
    record.section = u"DNS-home"_s;
    record.protocol = DnsProtocol::Dyndns2;
    record.name = names;
    record.url = url;
    record.username = u"quorix"_s;
    record.password = QString::fromUtf8(kPassword);
    return record;
}

DnsRecordSettings urlRecord(const QString& url, const QString& success)
{
    DnsRecordSettings record;
    record.section = u"DNS-home"_s;
    record.protocol = DnsProtocol::Url;
    record.name = u"home.example.org"_s;
    record.url = url;
    record.success = success;
    return record;
}

DnsExchangeContext contextFor(std::chrono::milliseconds time)
{
    DnsExchangeContext context;
    context.deadline = QDeadlineTimer(time);
    return context;
}

QList<QByteArray> headLines(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// Neither the password nor the URL's token, nor the URL itself, may reach a log line.
void verifyNoSecretIn(const QString& reason)
{
    QVERIFY2(!reason.contains(QString::fromUtf8(kPassword)), qPrintable(reason));
    QVERIFY2(!reason.contains(QString::fromUtf8(kUrlToken)), qPrintable(reason));
    QVERIFY2(!reason.contains(u"127.0.0.1"_s), qPrintable(reason));
}

// A stopped exchange ends within about 50 ms; this only tells that from a wait cut short by a
// limit of its own.
constexpr auto kStopBound = 1000ms;

} // namespace

class TestHttpDnsUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dyndns2Answers_data();
    void dyndns2Answers();
    void dyndns2Request_data();
    void dyndns2Request();
    void updateUrl_data();
    void updateUrl();
    void overTls_data();
    void overTls();
    void stopEndsAStalledUpdate();
    void deadlineBoundsTheExchange_data();
    void deadlineBoundsTheExchange();

private:
    TestCertificates m_certs;
};

void TestHttpDnsUpdate::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "the loopback HTTPS server needs Qt's TLS backend");
    QString error;
    QVERIFY2(m_certs.generate(&error), qPrintable(error));
}

void TestHttpDnsUpdate::dyndns2Answers_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("retryAfter");

    const QString one = u"home.example.org"_s;
    const QString two = u"home.example.org,vpn.example.org"_s;
    const auto answer = [](const QByteArray& body) { return Reply{.body = body}; };
    const auto status = [](int code, const QByteArray& body = {}, const QList<QByteArray>& headers = {}) {
        return Reply{.status = code, .reason = "Status", .body = body, .headers = headers};
    };

    QTest::newRow("good") << one << answer("good 198.51.100.5") << Kind::Updated << QString() << 0;
    QTest::newRow("nochg") << one << answer("nochg 198.51.100.5\n") << Kind::Updated << QString() << 0;
    QTest::newRow("two names, CR LF lines")
        << two << answer("good 198.51.100.5\r\nnochg 198.51.100.5\r\n") << Kind::Updated << QString() << 0;
    QTest::newRow("two names, the second refused")
        << two << answer("good 198.51.100.5\nnohost") << Kind::Refused << u"nohost"_s << 0;
    QTest::newRow("a passing fault, then a refusal")
        << two << answer("911\nabuse") << Kind::Refused << u"abuse"_s << 0;
    QTest::newRow("fewer lines than names")
        << two << answer("good 198.51.100.5\n") << Kind::Retry << u"unvollständige Antwort"_s << 0;
    QTest::newRow("empty body") << one << answer("") << Kind::Retry << u"unvollständige Antwort"_s << 0;
    for (const char* word : {"911", "dnserr"})
        QTest::addRow("%s", word) << one << answer(word) << Kind::Retry << QString::fromLatin1(word) << 0;
    for (const char* word : {"badauth", "abuse", "badagent", "!donator", "notfqdn", "nohost", "numhost"})
        QTest::addRow("%s", word) << one << answer(word) << Kind::Refused << QString::fromLatin1(word) << 0;
    QTest::newRow("unknown word") << one << answer("maintenance until 3") << Kind::Refused << u"maintenance"_s << 0;
    QTest::newRow("hostile word: control characters, overlong")
        << one << answer("\x1b[31mevil\x07" + QByteArray(500, 'A') + "\u202e") << Kind::Refused
        << u"[31mevil"_s + QString(32, u'A') << 0;
    QTest::newRow("HTTP 401") << one << status(401) << Kind::Refused << u"badauth"_s << 0;
    QTest::newRow("HTTP 429 with Retry-After")
        << one << status(429, {}, {"Retry-After: 120"}) << Kind::Retry << u"HTTP 429"_s << 120;
    QTest::newRow("HTTP 429 asking for a week")
        << one << status(429, {}, {"Retry-After: 604800"}) << Kind::Retry << u"HTTP 429"_s << 86400;
    QTest::newRow("HTTP 503") << one << status(503, "good") << Kind::Retry << u"HTTP 503"_s << 0;
    QTest::newRow("HTTP 404 page") << one << status(404, "<html>not here</html>") << Kind::Refused << u"HTTP 404"_s << 0;
    QTest::newRow("HTTP 400 with an answer word")
        << one << status(400, "notfqdn") << Kind::Refused << u"notfqdn"_s << 0;
    QTest::newRow("connection closed, no answer")
        << one << Reply{.action = Reply::Action::Close} << Kind::Retry << u"keine Antwort"_s << 0;
}

void TestHttpDnsUpdate::dyndns2Answers()
{
    QFETCH(QString, names);
    QFETCH(Reply, reply);
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    QFETCH(int, retryAfter);
    LoopbackHttpServer server;
    server.setReply("/nic/update", reply);

    const DnsUpdateResult result =
        updateDyndns2(dyndns2Record(server.url("/nic/update"), names), u"198.51.100.5"_s, contextFor(10s));

    QCOMPARE(result.kind, kind);
    QCOMPARE(result.reason, reason);
    QCOMPARE(result.retryAfter, std::chrono::seconds(retryAfter));
    QCOMPARE(server.requestCount("/nic/update"), 1);
}

void TestHttpDnsUpdate::dyndns2Request_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("one name, IPv4")
        << QByteArray("/nic/update") << u"home.example.org"_s << u"198.51.100.5"_s
        << QByteArray("/nic/update?hostname=home.example.org&myip=198.51.100.5");
    QTest::newRow("URL with a query, names with blanks, IPv6")
        << QByteArray("/nic/update?system=dyndns") << u" home.example.org , vpn.example.org,"_s << u"2001:db8::5"_s
        << QByteArray("/nic/update?system=dyndns&hostname=home.example.org,vpn.example.org&myip=2001:db8::5");
    QTest::newRow("URL ending in ?")
        << QByteArray("/nic/update?") << u"home.example.org"_s << u"198.51.100.5"_s
        << QByteArray("/nic/update?hostname=home.example.org&myip=198.51.100.5");
}

void TestHttpDnsUpdate::dyndns2Request()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, names);
    QFETCH(QString, address);
    QFETCH(QByteArray, target);
    LoopbackHttpServer server;
    server.setReply("/nic/update", Reply{.body = "good\ngood"});

    const DnsUpdateResult result = updateDyndns2(dyndns2Record(server.url(path), names), address, contextFor(10s));

    QCOMPARE(result.kind, Kind::Updated);
    const QList<QByteArray> heads = server.requestHeads();
    QCOMPARE(heads.size(), 1);
    const QList<QByteArray> lines = headLines(heads.first());
    QCOMPARE(lines.first(), "GET " + target + " HTTP/1.1");
    // base64 of "quorix:geheim wört:1" in UTF-8
    QCOMPARE(lines.count("Authorization: Basic cXVvcml4OmdlaGVpbSB3w7ZydDox"), 1);
    QCOMPARE(lines.count("User-Agent: Quorix/" + QByteArray(QUORIX_VERSION).sliced(1)), 1);
    QVERIFY(!heads.first().contains(kPassword.toByteArray()));
}

void TestHttpDnsUpdate::updateUrl_data()
{
    QTest::addColumn<QByteArray>("pathAndQuery");  // with the token and $IP$
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("success");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QByteArray>("target");  // as the server saw it; empty: nothing sent
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("retryAfter");

    const QByteArray path = "/update?token=" + kUrlToken.toByteArray() + "&ip=$IP$";
    const QByteArray sent = "/update?token=" + kUrlToken.toByteArray() + "&ip=198.51.100.5";
    const Reply ok{.body = "OK: updated"};

    QTest::newRow("IPv4, any 2xx") << path << u"198.51.100.5"_s << QString() << Reply{.status = 204, .reason = "No Content"}
                                   << sent << Kind::Updated << QString() << 0;
    QTest::newRow("IPv6 URL-encoded, each $IP$")
        << QByteArray("/update?ip=$IP$&again=$IP$") << u"2001:db8::5"_s << QString() << ok
        << QByteArray("/update?ip=2001%3Adb8%3A%3A5&again=2001%3Adb8%3A%3A5") << Kind::Updated << QString() << 0;
    QTest::newRow("body matches Success") << path << u"198.51.100.5"_s << u"^OK: (updated|unchanged)$"_s << ok
                                          << sent << Kind::Updated << QString() << 0;
    QTest::newRow("body does not match Success")
        << path << u"198.51.100.5"_s << u"^OK"_s
        << Reply{.body = "KO: token " + kUrlToken.toByteArray() + " unknown"} << sent << Kind::Refused
        << u"Antwort passt nicht zu Success"_s << 0;
    QTest::newRow("HTTP 403") << path << u"198.51.100.5"_s << QString()
                              << Reply{.status = 403, .reason = "Forbidden", .body = kUrlToken.toByteArray()}
                              << sent << Kind::Refused << u"HTTP 403"_s << 0;
    QTest::newRow("HTTP 429 with Retry-After")
        << path << u"198.51.100.5"_s << QString()
        << Reply{.status = 429, .reason = "Too Many Requests", .headers = {"Retry-After: 30"}} << sent << Kind::Retry
        << u"HTTP 429"_s << 30;
    QTest::newRow("HTTP 502") << path << u"198.51.100.5"_s << u"^OK"_s
                              << Reply{.status = 502, .reason = "Bad Gateway", .body = "OK"} << sent << Kind::Retry
                              << u"HTTP 502"_s << 0;
    QTest::newRow("invalid Success, nothing sent")
        << path << u"198.51.100.5"_s << u"(unclosed"_s << ok << QByteArray() << Kind::Refused
        << u"Success ist kein gültiger regulärer Ausdruck"_s << 0;
}

void TestHttpDnsUpdate::updateUrl()
{
    QFETCH(QByteArray, pathAndQuery);
    QFETCH(QString, address);
    QFETCH(QString, success);
    QFETCH(Reply, reply);
    QFETCH(QByteArray, target);
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    QFETCH(int, retryAfter);
    LoopbackHttpServer server;
    server.setReply("/update", reply);

    const DnsUpdateResult result = updateByUrl(urlRecord(server.url(pathAndQuery), success), address, contextFor(10s));

    QCOMPARE(result.kind, kind);
    QCOMPARE(result.reason, reason);
    QCOMPARE(result.retryAfter, std::chrono::seconds(retryAfter));
    verifyNoSecretIn(result.reason);
    const QList<QByteArray> heads = server.requestHeads();
    QCOMPARE(heads.size(), target.isEmpty() ? 0 : 1);
    if (!target.isEmpty()) {
        const QList<QByteArray> lines = headLines(heads.first());
        QCOMPARE(lines.first(), "GET " + target + " HTTP/1.1");
        QVERIFY(!heads.first().toLower().contains("authorization"));
    }
}

void TestHttpDnsUpdate::overTls_data()
{
    QTest::addColumn<bool>("tlsAvailable");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("test CA") << true << true << Kind::Updated << QString();
    QTest::newRow("CA not trusted") << true << false << Kind::Retry << u"keine Antwort"_s;
    QTest::newRow("no TLS library") << false << true << Kind::Retry << u"kein TLS"_s;
}

void TestHttpDnsUpdate::overTls()
{
    QFETCH(bool, tlsAvailable);
    QFETCH(bool, trustTestCa);
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    LoopbackHttpServer server(m_certs.serverConfiguration(TestCertificates::Server::Localhost));
    server.setReply("/nic/update", Reply{.body = "good 198.51.100.5"});
    DnsExchangeContext context = contextFor(10s);
    context.tlsAvailable = tlsAvailable;
    if (trustTestCa)
        context.caBundle = m_certs.caFile();

    const DnsUpdateResult result =
        updateDyndns2(dyndns2Record(server.url("/nic/update"), u"home.example.org"_s), u"198.51.100.5"_s, context);

    QCOMPARE(result.kind, kind);
    QCOMPARE(result.reason, reason);
    // The credentials never go out over a connection that failed verification.
    QCOMPARE(server.requestCount("/nic/update"), kind == Kind::Updated ? 1 : 0);
}

void TestHttpDnsUpdate::stopEndsAStalledUpdate()
{
    LoopbackHttpServer server;
    server.setReply("/nic/update", Reply{.action = Reply::Action::Stall});
    DnsExchangeContext context = contextFor(60s);
    DnsUpdateResult result;

    const StoppedCall call = stopAfter(300ms, [&](const std::atomic<bool>* stop) {
        context.stop = stop;
        result = updateDyndns2(dyndns2Record(server.url("/nic/update"), u"home.example.org"_s), u"198.51.100.5"_s, context);
    });

    QVERIFY2(call.stopped, "the update ended before it was stopped");
    QVERIFY2(call.ranAfterStop < kStopBound, qPrintable(u"ran %1 ms after the stop"_s.arg(call.ranAfterStop.count())));
    QCOMPARE(result.kind, Kind::Retry);
    QCOMPARE(result.reason, u"keine Antwort"_s);
    QCOMPARE(server.requestCount("/nic/update"), 1);
}

void TestHttpDnsUpdate::deadlineBoundsTheExchange_data()
{
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("requests");

    QTest::newRow("server stalls") << 1500 << u"keine Antwort"_s << 1;
    QTest::newRow("time already up") << 0 << u"keine Zeit mehr"_s << 0;
}

void TestHttpDnsUpdate::deadlineBoundsTheExchange()
{
    QFETCH(int, timeMs);
    QFETCH(QString, reason);
    QFETCH(int, requests);
    LoopbackHttpServer server;
    server.setReply("/update", Reply{.action = Reply::Action::Stall});
    QElapsedTimer elapsed;
    elapsed.start();

    const DnsUpdateResult result = updateByUrl(urlRecord(server.url("/update?ip=$IP$"), QString()), u"198.51.100.5"_s,
                                               contextFor(std::chrono::milliseconds(timeMs)));

    QCOMPARE(result.kind, Kind::Retry);
    QCOMPARE(result.reason, reason);
    QCOMPARE(server.requestCount("/update"), requests);
    // Without the deadline the stalled answer would be waited for 90 s.
    QVERIFY2(elapsed.elapsed() < 15000, qPrintable(u"took %1 ms"_s.arg(elapsed.elapsed())));
}

QTEST_GUILESS_MAIN(TestHttpDnsUpdate)

#include "tst_httpdnsupdate.moc"
