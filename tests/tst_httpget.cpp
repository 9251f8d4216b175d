#include "core/address/AddressQuery.h"
#include "core/address/EchoEndpoints.h"
#include "core/http/HttpGet.h"

#include "CallerAddressPage.h"
#include "FullBacklogListener.h"
#include "LoopbackHttpServer.h"
#include "SilentNameServerNamespace.h"
#include "SilentTcpListener.h"
#include "StoppedCall.h"
#include "TestCertificates.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <cstdio>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = LoopbackHttpServer::Reply;

namespace {

constexpr QByteArrayView kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; v: 124.0) Gecko/20100101 Firefox/124.0";

QList<QByteArray> headLines(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// A stopped transfer ends within about 50 ms; this only tells that from a wait cut short by
// its own limit (5 s to connect, 90 s for data).
constexpr auto kStopBound = 1000ms;

// No name in /etc/hosts: its lookup must ask the name server.
const QString kUnresolvableUrl = u"http://quorix-test.invalid-but-resolvable-name.example/ip"_s;

// Inside the namespace with the silent name server (see nameServerThatNeverAnswers): looks the
// name up once with the connect limit in arguments[0], stopping after arguments[1] ms unless that
// is negative, over IPv4 alone when arguments[2] is 4 (the program's own lookup) or as libcurl
// chooses, and prints how long it took from the start or from the stop.
int lookUpWithSilentNameServer(const QStringList& arguments, SilentNameServerNamespace& nameServer)
{
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds stopAfter(arguments.value(1).toInt());
    std::atomic<bool> stop{false};
    HttpGetOptions options;
    options.connectTimeout = std::chrono::milliseconds(arguments.value(0).toInt());
    options.family = arguments.value(2) == u"4"_s ? AddressFamily::IPv4 : AddressFamily::Any;
    options.stop = &stop;

    Clock::time_point measuredFrom = Clock::now();
    std::optional<std::thread> stopper;
    if (stopAfter >= 0ms) {
        stopper.emplace([&] {
            std::this_thread::sleep_for(stopAfter);
            measuredFrom = Clock::now();
            stop = true;
        });
    }
    const HttpResponse response = httpGet(kUnresolvableUrl, options);
    const Clock::time_point ended = Clock::now();
    if (stopper)
        stopper->join();

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ended - measuredFrom);
    std::printf("%lld %d %d\n", static_cast<long long>(elapsed.count()), response.received ? 1 : 0,
                nameServer.takeQueries());
    return 0;
}

// Inside the namespace, over the family in arguments[1] (any, 4 or 6): asks the page on the name
// that stands for 127.0.0.1 and 2001:db8::1, then a name of the user's own and the built-in pages
// of that family, whose lookups reach the silent name server. Prints "documentation 0|1",
// "answer <text>" and "types <record type>...".
int askOverOneFamily(const QStringList& arguments, SilentNameServerNamespace& nameServer)
{
    int argc = 1;
    char name[] = "families";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QString family = arguments.value(1);
    HttpGetOptions options;
    options.family = family == u"4"_s ? AddressFamily::IPv4 : family == u"6"_s ? AddressFamily::IPv6 : AddressFamily::Any;
    options.connectTimeout = 300ms;
    std::printf("documentation %d\n", nameServer.hasDocumentationAddress() ? 1 : 0);

    // The page answers on this thread's event loop while the request waits on another thread.
    const CallerAddressPage page;
    HttpResponse response;
    std::atomic<bool> done{false};
    std::thread request([&] {
        response = httpGet(u"http://%1:%2/ip"_s.arg(QString::fromLatin1(SilentNameServerNamespace::kDualStackHost))
                               .arg(page.port()),
                           options);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    request.join();
    std::printf("answer %s\n", response.received ? response.body.constData() : "-");

    nameServer.takeQueryTypes();
    const QString version = family == u"6"_s ? u"6"_s : u"4"_s;
    queryAddress(QStringList{u"http://own.quorix.test/ip"_s} + echoEndpointUrls(builtInEchoEndpoints(version.toInt()), false),
                 options);
    std::printf("types");
    for (const int type : nameServer.takeQueryTypes())
        std::printf(" %d", type);
    std::printf("\n");
    return 0;
}

int namespaceChild(const QStringList& arguments, SilentNameServerNamespace& nameServer)
{
    return arguments.value(0) == u"families"_s ? askOverOneFamily(arguments, nameServer)
                                               : lookUpWithSilentNameServer(arguments, nameServer);
}

} // namespace

class TestHttpGet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sendsTheRequestHead();
    void eachRequestOnAConnectionOfItsOwn();
    void doesNotFollowRedirects();
    void usableOnlyWith2xxAndBody_data();
    void usableOnlyWith2xxAndBody();
    void readsTheWholeBody_data();
    void readsTheWholeBody();
    void capsTheBodySize_data();
    void capsTheBodySize();
    void limitsEachWaitAndFailsOnBrokenTransfers_data();
    void limitsEachWaitAndFailsOnBrokenTransfers();
    void capsTheHeadSize_data();
    void capsTheHeadSize();
    void refusedConnectionIsNotReceived();
    void takesUrlsWithoutSchemeOrWithBlanks_data();
    void takesUrlsWithoutSchemeOrWithBlanks();
    void verifiesTls_data();
    void verifiesTls();
    void stopEndsTheTransferInEachPhase_data();
    void stopEndsTheTransferInEachPhase();
    void stoppedQueryAsksNoFurtherUrl_data();
    void stoppedQueryAsksNoFurtherUrl();
    void nameServerThatNeverAnswers_data();
    void nameServerThatNeverAnswers();
    void oneAddressFamily_data();
    void oneAddressFamily();

private:
    TestCertificates m_certs;
};

void TestHttpGet::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "the loopback HTTPS server needs Qt's TLS backend");
    QString error;
    QVERIFY2(m_certs.generate(&error), qPrintable(error));
}

void TestHttpGet::sendsTheRequestHead()
{
    LoopbackHttpServer server;
    server.setReply("/ip", Reply{.body = "203.0.113.7"});

    const HttpResponse response = httpGet(server.url("/ip"), {});

    QVERIFY(isUsable(response));
    QCOMPARE(response.body, "203.0.113.7");
    const QList<QByteArray> heads = server.requestHeads();
    QCOMPARE(heads.size(), 1);
    const QList<QByteArray> lines = headLines(heads.first());
    QCOMPARE(lines.first(), "GET /ip HTTP/1.1");
    const QByteArray expectedHeaders[] = {
        "Host: 127.0.0.1:" + QByteArray::number(server.port()),
        "Connection: keep-alive",
        "Keep-Alive: 300",
        "User-Agent: " + kUserAgent.toByteArray(),
    };
    for (const QByteArray& header : expectedHeaders)
        QVERIFY2(lines.count(header) == 1, header.constData());
    const QByteArray lowerHead = heads.first().toLower();
    QVERIFY(!lowerHead.contains("content-length"));
    QVERIFY(!lowerHead.contains("transfer-encoding"));
}

// Every request of a thread goes out on a connection of its own, though each asks to keep it
// alive and the server would.
void TestHttpGet::eachRequestOnAConnectionOfItsOwn()
{
    LoopbackHttpServer server;
    server.setReply("/ip", Reply{.body = "203.0.113.7", .headers = {"Connection: keep-alive"}});

    for (int request = 0; request < 3; ++request)
        QVERIFY(isUsable(httpGet(server.url("/ip"), {})));

    QCOMPARE(server.requestCount("/ip"), 3);
    QCOMPARE(server.connectionCount(), 3);
}

void TestHttpGet::doesNotFollowRedirects()
{
    LoopbackHttpServer server;
    server.setReply("/ip", Reply{.status = 302, .reason = "Found", .body = "203.0.113.7",
                                 .headers = {"Location: /elsewhere"}});
    server.setReply("/elsewhere", Reply{.body = "203.0.113.9"});

    const HttpResponse response = httpGet(server.url("/ip"), {});

    QVERIFY(response.received);
    QCOMPARE(response.status, 302);
    QVERIFY(!isUsable(response));
    QCOMPARE(server.requestCount("/elsewhere"), 0);
}

void TestHttpGet::usableOnlyWith2xxAndBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("usable");

    QTest::newRow("200 with an address") << 200 << "OK"_ba << "203.0.113.7"_ba << true;
    QTest::newRow("203, another 2xx") << 203 << "Non-Authoritative Information"_ba << "203.0.113.7"_ba << true;
    QTest::newRow("200 without body") << 200 << "OK"_ba << ""_ba << false;
    QTest::newRow("204") << 204 << "No Content"_ba << ""_ba << false;
    QTest::newRow("404 page beginning with a digit") << 404 << "Not Found"_ba << "404 Not Found"_ba << false;
    QTest::newRow("301 page with an address") << 301 << "Moved Permanently"_ba << "203.0.113.7"_ba << false;
    QTest::newRow("500 page beginning with a digit") << 500 << "Internal Server Error"_ba << "500"_ba << false;
}

void TestHttpGet::usableOnlyWith2xxAndBody()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(bool, usable);
    LoopbackHttpServer server;
    server.setReply("/ip", Reply{.status = status, .reason = reason, .body = body});

    const HttpResponse response = httpGet(server.url("/ip"), {});

    QVERIFY(response.received);
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, body);
    QCOMPARE(isUsable(response), usable);
}

void TestHttpGet::readsTheWholeBody_data()
{
    QTest::addColumn<Reply>("reply");

    // Longer than one piece the server sends and one read of the client.
    const QByteArray body = "203.0.113.7\r\nlink up\r\n"_ba.repeated(5000);
    QTest::newRow("with a length") << Reply{.body = body};
    QTest::newRow("chunked") << Reply{.body = body, .framing = Reply::Framing::Chunked};
    QTest::newRow("until the connection closes") << Reply{.body = body, .framing = Reply::Framing::CloseDelimited};
}

void TestHttpGet::readsTheWholeBody()
{
    QFETCH(Reply, reply);
    LoopbackHttpServer server;
    server.setReply("/ip", reply);

    const HttpResponse response = httpGet(server.url("/ip"), {});

    QVERIFY(isUsable(response));
    QCOMPARE(response.body.size(), reply.body.size());
    QVERIFY(response.body == reply.body);
}

void TestHttpGet::capsTheBodySize_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("received");

    constexpr qint64 tenMegabytes = 10'000'000;
    const qint64 cap = HttpGetOptions().maxBodyBytes;
    QTest::newRow("10 MB with a length") << Reply{.generatedBytes = tenMegabytes} << false;
    QTest::newRow("10 MB chunked") << Reply{.framing = Reply::Framing::Chunked, .generatedBytes = tenMegabytes}
                                   << false;
    QTest::newRow("10 MB until close") << Reply{.framing = Reply::Framing::CloseDelimited,
                                                .generatedBytes = tenMegabytes}
                                       << false;
    QTest::newRow("exactly the cap") << Reply{.generatedBytes = cap} << true;
    QTest::newRow("one byte over the cap") << Reply{.generatedBytes = cap + 1} << false;
}

void TestHttpGet::capsTheBodySize()
{
    QFETCH(Reply, reply);
    QFETCH(bool, received);
    LoopbackHttpServer server;
    server.setReply("/ip", reply);

    const HttpResponse response = httpGet(server.url("/ip"), {});

    QCOMPARE(response.received, received);
    QCOMPARE(isUsable(response), received);
    if (received)
        QCOMPARE(response.body.size(), reply.generatedBytes);
}

void TestHttpGet::limitsEachWaitAndFailsOnBrokenTransfers_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("received");

    using Action = Reply::Action;
    const QByteArray address = "203.0.113.7";
    QTest::newRow("never answers") << Reply{.body = address, .action = Action::Stall} << false;
    QTest::newRow("answers after the wait limit") << Reply{.body = address, .delay = 3s} << false;
    QTest::newRow("stalls in the body") << Reply{.body = address, .action = Action::StallMidBody} << false;
    QTest::newRow("closes without an answer") << Reply{.body = address, .action = Action::Close} << false;
    QTest::newRow("closes in the body") << Reply{.body = address, .action = Action::CloseMidBody} << false;
    // Six pieces take longer than the limit of one wait, but no single wait reaches it, and the
    // whole answer comes within its own limit.
    QTest::newRow("slow pieces, each wait within the limit")
        << Reply{.body = address, .pieceBytes = 2, .pause = 250ms} << true;
    // No wait reaches its limit here either; only the limit on the whole answer ends these.
    QTest::newRow("trickles its body for ever") << Reply{.action = Action::TrickleBody, .pause = 300ms} << false;
    QTest::newRow("trickles header lines for ever") << Reply{.action = Action::TrickleHead, .pause = 300ms}
                                                    << false;
}

void TestHttpGet::limitsEachWaitAndFailsOnBrokenTransfers()
{
    QFETCH(Reply, reply);
    QFETCH(bool, received);
    LoopbackHttpServer server;
    server.setReply("/ip", reply);
    HttpGetOptions options;
    options.dataWaitLimit = 1s;
    options.attemptLimit = 2s;

    const HttpResponse response = httpGet(server.url("/ip"), options);

    QCOMPARE(response.received, received);
    QCOMPARE(isUsable(response), received);
    if (received)
        QCOMPARE(response.body, reply.body);
}

void TestHttpGet::capsTheHeadSize_data()
{
    QTest::addColumn<qsizetype>("headerBytes");
    QTest::addColumn<bool>("received");

    // The status line, Content-Length and the blank line take well under 200 bytes.
    QTest::newRow("header lines just under the cap") << kHttpMaxHeadBytes - 200 << true;
    QTest::newRow("header lines over the cap") << kHttpMaxHeadBytes + 1 << false;
}

void TestHttpGet::capsTheHeadSize()
{
    QFETCH(qsizetype, headerBytes);
    QFETCH(bool, received);
    // Lines of 100 bytes with their CR LF, as a server that sends many of them at once.
    QList<QByteArray> headers;
    for (qsizetype bytes = 0; bytes < headerBytes; bytes += 100)
        headers.append("X-Filler-" + QByteArray::number(headers.size()).rightJustified(5, '0') + ": "
                       + QByteArray(100 - 18, '7'));
    LoopbackHttpServer server;
    server.setReply("/ip", Reply{.body = "203.0.113.7", .headers = headers});

    const HttpResponse response = httpGet(server.url("/ip"), {});

    QCOMPARE(response.received, received);
    QCOMPARE(isUsable(response), received);
}

void TestHttpGet::refusedConnectionIsNotReceived()
{
    QTcpServer closedPort;
    QVERIFY(closedPort.listen(QHostAddress::LocalHost));
    const quint16 port = closedPort.serverPort();
    closedPort.close();

    const HttpResponse response = httpGet(u"http://127.0.0.1:%1/ip"_s.arg(port), {});

    QVERIFY(!response.received);
    QVERIFY(!isUsable(response));
}

void TestHttpGet::takesUrlsWithoutSchemeOrWithBlanks_data()
{
    QTest::addColumn<QString>("url");  // %1 is the server's port

    QTest::newRow("without a scheme") << u"127.0.0.1:%1/ip"_s;
    QTest::newRow("blanks around") << u"  http://127.0.0.1:%1/ip  "_s;
    QTest::newRow("without a scheme, blanks around") << u" 127.0.0.1:%1/ip "_s;
}

void TestHttpGet::takesUrlsWithoutSchemeOrWithBlanks()
{
    QFETCH(QString, url);
    LoopbackHttpServer server;
    server.setReply("/ip", Reply{.body = "203.0.113.7"});

    const HttpResponse response = httpGet(url.arg(server.port()), {});

    QVERIFY(isUsable(response));
    QCOMPARE(response.body, "203.0.113.7");
    QCOMPARE(server.requestCount("/ip"), 1);
}

void TestHttpGet::verifiesTls_data()
{
    QTest::addColumn<TestCertificates::Server>("certificate");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<bool>("tlsAvailable");
    QTest::addColumn<bool>("received");

    using Server = TestCertificates::Server;
    QTest::newRow("test CA, by address") << Server::Localhost << u"127.0.0.1"_s << true << true << true;
    QTest::newRow("test CA, by name") << Server::Localhost << u"localhost"_s << true << true << true;
    QTest::newRow("system store does not know the CA")
        << Server::Localhost << u"127.0.0.1"_s << false << true << false;
    QTest::newRow("host-name mismatch") << Server::OtherHost << u"127.0.0.1"_s << true << true << false;
    QTest::newRow("no TLS library") << Server::Localhost << u"127.0.0.1"_s << true << false << false;
}

void TestHttpGet::verifiesTls()
{
    QFETCH(TestCertificates::Server, certificate);
    QFETCH(QString, host);
    QFETCH(bool, trustTestCa);
    QFETCH(bool, tlsAvailable);
    QFETCH(bool, received);
    LoopbackHttpServer server(m_certs.serverConfiguration(certificate));
    server.setReply("/ip", Reply{.body = "203.0.113.7"});
    HttpGetOptions options;
    options.tlsAvailable = tlsAvailable;
    if (trustTestCa)
        options.caBundle = m_certs.caFile();

    const HttpResponse response = httpGet(u"https://%1:%2/ip"_s.arg(host).arg(server.port()), options);

    QCOMPARE(response.received, received);
    QCOMPARE(isUsable(response), received);
    // A request must never leave over a connection that failed verification.
    QCOMPARE(server.requestCount("/ip"), received ? 1 : 0);
}

void TestHttpGet::stopEndsTheTransferInEachPhase_data()
{
    QTest::addColumn<QString>("phase");

    QTest::newRow("connecting to a port whose backlog is full") << u"connect"_s;
    QTest::newRow("TLS handshake with a peer that never answers") << u"tls"_s;
    QTest::newRow("waiting for the head") << u"head"_s;
    QTest::newRow("waiting in the body") << u"body"_s;
}

void TestHttpGet::stopEndsTheTransferInEachPhase()
{
    QFETCH(QString, phase);
    std::optional<FullBacklogListener> fullBacklog;
    std::optional<SilentTcpListener> silentPeer;
    LoopbackHttpServer server;
    server.setReply("/ip", Reply{.body = "203.0.113.7", .action = Reply::Action::StallMidBody});
    QString url = server.url("/ip");
    if (phase == u"connect"_s) {
        fullBacklog.emplace();
        url = u"http://127.0.0.1:%1/ip"_s.arg(fullBacklog->port());
    } else if (phase != u"body"_s) {
        silentPeer.emplace();
        url = u"%1://127.0.0.1:%2/ip"_s.arg(phase == u"tls"_s ? u"https"_s : u"http"_s).arg(silentPeer->port());
    }
    HttpGetOptions options;
    options.caBundle = m_certs.caFile();
    HttpResponse response;

    const StoppedCall call = stopAfter(300ms, [&](const std::atomic<bool>* stop) {
        options.stop = stop;
        response = httpGet(url, options);
    });

    QVERIFY2(call.stopped, "the transfer ended before it was stopped");
    QVERIFY(!response.received);
    QVERIFY2(call.ranAfterStop < kStopBound, qPrintable(u"ran %1 ms after the stop"_s.arg(call.ranAfterStop.count())));
    // The stop came in the phase the row names, and the connection does not outlive it.
    if (phase == u"tls"_s)
        QVERIFY(silentPeer->received(0).startsWith("\x16\x03"));  // a TLS handshake record
    else if (phase == u"head"_s)
        QVERIFY(silentPeer->received(0).startsWith("GET /ip HTTP/1.1\r\n"));
    else if (phase == u"body"_s)
        QCOMPARE(server.requestCount("/ip"), 1);
    if (silentPeer) {
        QCOMPARE(silentPeer->connectionCount(), 1);
        QTRY_VERIFY(silentPeer->closedByPeer(0));
    }
}

void TestHttpGet::stoppedQueryAsksNoFurtherUrl_data()
{
    QTest::addColumn<int>("stopAfterMs");  // 0: set before the query starts

    QTest::newRow("stopped while the first URL waits") << 300;
    QTest::newRow("stopped before the query") << 0;
}

void TestHttpGet::stoppedQueryAsksNoFurtherUrl()
{
    QFETCH(int, stopAfterMs);
    LoopbackHttpServer server;
    server.setReply("/stalls", Reply{.body = "203.0.113.7", .action = Reply::Action::Stall});
    server.setReply("/ip", Reply{.body = "203.0.113.9"});
    HttpGetOptions options;
    AddressQueryResult result{.answered = true, .lines = {u"left over"_s}, .address = u"198.51.100.1"_s, .answeredBy = 0};

    const StoppedCall call = stopAfter(std::chrono::milliseconds(stopAfterMs), [&](const std::atomic<bool>* stop) {
        options.stop = stop;
        result = queryAddress({server.url("/stalls"), server.url("/ip")}, options);
    });

    QVERIFY2(call.stopped, "the query ended before it was stopped");
    QVERIFY(!result.answered);
    QVERIFY2(call.ranAfterStop < kStopBound, qPrintable(u"ran %1 ms after the stop"_s.arg(call.ranAfterStop.count())));
    QCOMPARE(server.requestCount("/stalls"), stopAfterMs > 0 ? 1 : 0);
    QCOMPARE(server.requestCount("/ip"), 0);
}

void TestHttpGet::nameServerThatNeverAnswers_data()
{
    QTest::addColumn<int>("connectLimitMs");
    QTest::addColumn<int>("stopAfterMs");  // negative: not stopped
    QTest::addColumn<int>("boundMs");      // from the start, or from the stop
    QTest::addColumn<QString>("family");   // "4": IPv4 alone; empty: libcurl's choice

    // The system resolver itself gives up only after 10 s (5 s, then a retry).
    QTest::newRow("the program's connect limit") << 5000 << -1 << 8000 << QString();
    // Ends before even the resolver's first try runs out.
    QTest::newRow("a shorter connect limit") << 2000 << -1 << 4500 << QString();
    QTest::newRow("stopped after 300 ms") << 5000 << 300 << 1000 << QString();
    // The lookup the query makes itself for one family keeps the same bounds.
    QTest::newRow("one family, the program's connect limit") << 5000 << -1 << 8000 << u"4"_s;
    QTest::newRow("one family, stopped after 300 ms") << 5000 << 300 << 1000 << u"4"_s;
}

void TestHttpGet::nameServerThatNeverAnswers()
{
    QFETCH(int, connectLimitMs);
    QFETCH(int, stopAfterMs);
    QFETCH(int, boundMs);
    QFETCH(QString, family);

    const std::optional<QByteArray> output = SilentNameServerNamespace::outputOfChild(
        {QString::number(connectLimitMs), QString::number(stopAfterMs), family});
    if (!output)
        return;
    const QList<QByteArray> fields = output->trimmed().split(' ');
    QCOMPARE(fields.size(), 3);
    const qint64 elapsedMs = fields.at(0).toLongLong();
    QVERIFY2(elapsedMs >= 0, "the lookup ended before it was stopped");
    QCOMPARE(fields.at(1), "0");  // not received
    QVERIFY2(fields.at(2).toInt() > 0, "the lookup never reached the name server");
    QVERIFY2(elapsedMs < boundMs, qPrintable(u"took %1 ms"_s.arg(elapsedMs)));
}

void TestHttpGet::oneAddressFamily_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<int>>("types");  // the record types the name server may see

    // libcurl's own choice: the IPv6 address first, both records asked for.
    QTest::newRow("any") << u"any"_s << QByteArray("2001:db8::1") << QList<int>{1, 28};
    QTest::newRow("IPv4") << u"4"_s << QByteArray("127.0.0.1") << QList<int>{1};
    QTest::newRow("IPv6") << u"6"_s << QByteArray("2001:db8::1") << QList<int>{28};
}

// A page on a name with an IPv4 and an IPv6 address sees the request over the family asked for,
// and the name server is asked only for that family's records, for a name of the user's own and
// the built-in pages alike.
void TestHttpGet::oneAddressFamily()
{
    QFETCH(QString, family);
    QFETCH(QByteArray, answer);
    QFETCH(QList<int>, types);

    const std::optional<QByteArray> output = SilentNameServerNamespace::outputOfChild({u"families"_s, family});
    if (!output)
        return;
    QHash<QByteArray, QList<QByteArray>> lines;
    for (const QByteArray& line : output->split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        lines.insert(fields.first(), fields.mid(1));
    }
    if (lines.value("documentation") != QList<QByteArray>{"1"})
        QSKIP("no IPv6 on this system");

    QCOMPARE(lines.value("answer"), QList<QByteArray>{answer});
    QList<int> seen;
    for (const QByteArray& type : lines.value("types"))
        seen.append(type.toInt());
    // At least the own name and the four pages, each asked for once, perhaps more often.
    QVERIFY2(seen.size() >= 5 * types.size(), output->constData());
    for (const int type : types)
        QVERIFY2(seen.contains(type), output->constData());
    for (const int type : seen)
        QVERIFY2(types.contains(type), output->constData());
}

// The same executable is the child that runs inside the namespaces of nameServerThatNeverAnswers
// and oneAddressFamily.
int main(int argc, char* argv[])
{
    if (const std::optional<int> exitCode =
            SilentNameServerNamespace::runIfNamespaceChild(argc, argv, &namespaceChild))
        return *exitCode;
    QCoreApplication application(argc, argv);
    TestHttpGet test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_httpget.moc"
