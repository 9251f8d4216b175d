/*
 * Sends messages to a loopback HTTPS server and checks the exact bytes that go out, that failures
 * do not reach the caller as exceptions, and that slow or stopped requests end in time.
 * initTestCase() generates the certificates, then targetFor() points a TelegramTarget at the
 * test's own server and the test CA. Single tests change one part of that target: the CA bundle,
 * the two limits or the stop flag. Since the outcome of sending is not reported, the tests judge
 * by the request heads and counts the server has recorded.
 */
#include "core/channels/TelegramNotifier.h"

#include "LoopbackHttpServer.h"
#include "StoppedCall.h"
#include "TestCertificates.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = LoopbackHttpServer::Reply;

namespace {

const QString kToken = u"123456789:AAHk-secret_Token"_s;
// The token's colon stays unencoded in the path. The server finds replies and counts by this path
// without the query string.
const QByteArray kPath = "/bot123456789:AAHk-secret_Token/sendMessage";

} // namespace

class TestTelegramNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void encodesEachByte_data();
    void encodesEachByte();
    void buildsTheBotApiUrl();
    void sendsOnePostWithoutBody_data();
    void sendsOnePostWithoutBody();
    void sendsNothingWithoutTokenOrChatId_data();
    void sendsNothingWithoutTokenOrChatId();
    void ignoresTheOutcome_data();
    void ignoresTheOutcome();
    void ignoresARefusedConnection();
    void sendsNothingOverUnverifiedTls_data();
    void sendsNothingOverUnverifiedTls();
    void givesUpOnASlowServer_data();
    void givesUpOnASlowServer();
    void stopEndsTheRequest_data();
    void stopEndsTheRequest();

private:
    TelegramTarget targetFor(const LoopbackHttpServer& server) const;

    // Filled by initTestCase(), which Qt Test runs before the first test; if that fails, the other
    // tests do not run.
    TestCertificates m_certs;
};

void TestTelegramNotifier::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "the loopback HTTPS server needs Qt's TLS backend");
    QString error;
    QVERIFY2(m_certs.generate(&error), qPrintable(error));
}

// The limits and the stop flag keep their defaults; a test that needs other values sets them on
// the returned copy before sending.
TelegramTarget TestTelegramNotifier::targetFor(const LoopbackHttpServer& server) const
{
    TelegramTarget target;
    target.apiHost = u"127.0.0.1:%1"_s.arg(server.port());
    target.caBundle = m_certs.caFile();
    return target;
}

// Encoding works on bytes, not characters: ß is C3 9F in UTF-8 and becomes %C3%9F, six characters
// for one letter.
void TestTelegramNotifier::encodesEachByte_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("empty") << ""_ba << ""_ba;
    QTest::newRow("two lines, CR LF") << "203.0.113.7\r\nlink up"_ba << "203.0.113.7%0D%0Alink%20up"_ba;
    QTest::newRow("LF, upper-case hex digits") << "a\nb"_ba << "a%0Ab"_ba;
    // Values below 0x10 need their leading zero: 0x01 is %01, not %1.
    QTest::newRow("control characters") << "\x01\t\x1F"_ba << "%01%09%1F"_ba;
    // A zero byte is data like the others and must not end the text.
    QTest::newRow("NUL") << QByteArray(1, '\0') << "%00"_ba;
    QTest::newRow("blank, double quote, #, %, &") << " \"#%&"_ba << "%20%22%23%25%26"_ba;
    QTest::newRow("plus and slash") << "+/"_ba << "%2B%2F"_ba;
    QTest::newRow("colon to at sign") << ":;<=>?@"_ba << "%3A%3B%3C%3D%3E%3F%40"_ba;
    QTest::newRow("brackets, backslash, caret") << "[\\]^"_ba << "%5B%5C%5D%5E"_ba;
    QTest::newRow("grave accent") << "`"_ba << "%60"_ba;
    QTest::newRow("braces and vertical bar") << "{|}"_ba << "%7B%7C%7D"_ba;
    // Where char is signed, 0x80 and 0xFF are negative; widened without care they would give more
    // than two hex digits.
    QTest::newRow("DEL, 0x80, 0xFF") << "\x7F\x80\xFF"_ba << "%7F%80%FF"_ba;
    QTest::newRow("two-byte UTF-8") << "Straße"_ba << "Stra%C3%9Fe"_ba;
    QTest::newRow("three-byte UTF-8") << "✓"_ba << "%E2%9C%93"_ba;
    QTest::newRow("four-byte UTF-8") << "😀"_ba << "%F0%9F%98%80"_ba;
    // These 73 characters pass unchanged. The rows above encode the other 22 printable ASCII
    // characters, blank included, so all 95 are covered.
    const QByteArray unencoded = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!$'()*,-._~";
    QTest::newRow("letters, digits and ! $ ' ( ) * , - . _ ~") << unencoded << unencoded;
}

void TestTelegramNotifier::encodesEachByte()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, encoded);

    QCOMPARE(telegramEncode(text), encoded);
}

void TestTelegramNotifier::buildsTheBotApiUrl()
{
    // A default target leads to the public Bot API, but here the URL is only built, not requested.
    // The chat ID goes in as it is, with its @, while the blank in the text becomes %20.
    QCOMPARE(telegramUrl(TelegramTarget(), kToken, u"@name"_s, u"203.0.113.7 up"_s),
             "https://api.telegram.org" + kPath + "?chat_id=@name&text=203.0.113.7%20up");
}

void TestTelegramNotifier::sendsOnePostWithoutBody_data()
{
    QTest::addColumn<QString>("chatId");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("query");

    QTest::newRow("two lines, CR LF") << u"123456789"_s << u"203.0.113.7\r\nlink up"_s
                                      << "chat_id=123456789&text=203.0.113.7%0D%0Alink%20up"_ba;
    // Left as they are, & would begin a second chat_id parameter and + could be read as a blank.
    // Encoded, the text stays one value: a%26chat_id%3D1%2B2.
    QTest::newRow("& and + stay inside the text") << u"-1001234567890"_s << u"a&chat_id=1+2"_s
                                                  << "chat_id=-1001234567890&text=a%26chat_id%3D1%2B2"_ba;
    QTest::newRow("channel name as chat id") << u"@name"_s << u"203.0.113.7"_s
                                             << "chat_id=@name&text=203.0.113.7"_ba;
    QTest::newRow("multi-byte UTF-8") << u"42"_s << u"Straße ✓"_s
                                      << "chat_id=42&text=Stra%C3%9Fe%20%E2%9C%93"_ba;
}

void TestTelegramNotifier::sendsOnePostWithoutBody()
{
    QFETCH(QString, chatId);
    QFETCH(QString, text);
    QFETCH(QByteArray, query);
    LoopbackHttpServer server(m_certs.serverConfiguration(TestCertificates::Server::Localhost));
    server.setReply(kPath, Reply{.body = R"({"ok":true})"});

    sendTelegramMessage(targetFor(server), kToken, chatId, text);

    // The whole head, byte for byte: no Content-Length and no Transfer-Encoding means
    // an HTTP/1.1 request carries no body.
    const QList<QByteArray> expected = {
        "POST " + kPath + '?' + query + " HTTP/1.1",
        "Host: 127.0.0.1:" + QByteArray::number(server.port()),
        "Keep-Alive: 300",
        "Connection: keep-alive",
        "User-Agent: curl/7.81.0",
        "Accept: text/html",
        "Content-Type:multipart/form-data",
    };
    const QList<QByteArray> heads = server.requestHeads();
    QCOMPARE(heads.size(), 1);
    // Split into lines so that a failure names the first one that differs. The CR stays at the end
    // of each line, so the comparison is still exact to the byte, down to the missing blank after
    // "Content-Type:".
    QCOMPARE(heads.first().split('\n'), QByteArray(expected.join("\r\n")).split('\n'));
}

void TestTelegramNotifier::sendsNothingWithoutTokenOrChatId_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("chatId");

    QTest::newRow("token without chat id") << kToken << QString();
    QTest::newRow("chat id without token") << QString() << u"123456789"_s;
    QTest::newRow("neither") << QString() << QString();
}

// The server is up and reachable, so a request sent in spite of the missing value would be
// recorded.
void TestTelegramNotifier::sendsNothingWithoutTokenOrChatId()
{
    QFETCH(QString, token);
    QFETCH(QString, chatId);
    LoopbackHttpServer server(m_certs.serverConfiguration(TestCertificates::Server::Localhost));

    sendTelegramMessage(targetFor(server), token, chatId, u"203.0.113.7"_s);

    QCOMPARE(server.requestHeads().size(), 0);
}

void TestTelegramNotifier::ignoresTheOutcome_data()
{
    QTest::addColumn<Reply>("reply");

    QTest::newRow("accepted") << Reply{.body = R"({"ok":true,"result":{}})"};
    QTest::newRow("unauthorized") << Reply{.status = 401, .reason = "Unauthorized",
                                           .body = R"({"ok":false,"error_code":401})"};
    QTest::newRow("redirect, not followed") << Reply{.status = 302, .reason = "Found",
                                                     .headers = {"Location: /elsewhere"}};
    QTest::newRow("closed without an answer") << Reply{.action = Reply::Action::Close};
    // Twice the cap, so the body is certain to run over it.
    QTest::newRow("answer over the body cap") << Reply{.generatedBytes = 2 * kHttpMaxBodyBytes};
}

void TestTelegramNotifier::ignoresTheOutcome()
{
    QFETCH(Reply, reply);
    LoopbackHttpServer server(m_certs.serverConfiguration(TestCertificates::Server::Localhost));
    server.setReply(kPath, reply);

    QVERIFY_THROWS_NO_EXCEPTION(sendTelegramMessage(targetFor(server), kToken, u"42"_s, u"203.0.113.7"_s));

    // One request, never repeated, and nothing else asked for.
    QCOMPARE(server.requestCount(kPath), 1);
    // Counts over all paths: a followed redirect would show up here as a second head for
    // /elsewhere, which the count for kPath misses.
    QCOMPARE(server.requestHeads().size(), 1);
}

void TestTelegramNotifier::ignoresARefusedConnection()
{
    // Listening without a port number lets the system pick a free one; once closed, that port
    // refuses connections.
    QTcpServer closedPort;
    QVERIFY(closedPort.listen(QHostAddress::LocalHost));
    TelegramTarget target;
    // Read before close(), because serverPort() gives 0 when the socket no longer listens.
    target.apiHost = u"127.0.0.1:%1"_s.arg(closedPort.serverPort());
    target.caBundle = m_certs.caFile();
    closedPort.close();

    QVERIFY_THROWS_NO_EXCEPTION(sendTelegramMessage(target, kToken, u"42"_s, u"203.0.113.7"_s));
}

// Each row breaks one check and leaves the other intact: first a fitting host name from an unknown
// CA, then a known CA with a certificate for another host.
void TestTelegramNotifier::sendsNothingOverUnverifiedTls_data()
{
    QTest::addColumn<TestCertificates::Server>("certificate");
    QTest::addColumn<bool>("trustTestCa");

    QTest::newRow("system store does not know the CA") << TestCertificates::Server::Localhost << false;
    QTest::newRow("host-name mismatch") << TestCertificates::Server::OtherHost << true;
}

void TestTelegramNotifier::sendsNothingOverUnverifiedTls()
{
    QFETCH(TestCertificates::Server, certificate);
    QFETCH(bool, trustTestCa);
    LoopbackHttpServer server(m_certs.serverConfiguration(certificate));
    // With a good answer ready, only the failed TLS check can keep the request from going through.
    server.setReply(kPath, Reply{.body = R"({"ok":true})"});
    TelegramTarget target = targetFor(server);
    // An empty bundle means the system's certificate store, which has no entry for the test CA.
    if (!trustTestCa)
        target.caBundle.clear();

    QVERIFY_THROWS_NO_EXCEPTION(sendTelegramMessage(target, kToken, u"42"_s, u"203.0.113.7"_s));

    // The token travels in the request line: it must never reach an unverified peer.
    QCOMPARE(server.requestHeads().size(), 0);
}

void TestTelegramNotifier::givesUpOnASlowServer_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("limitMs");  // the limit that ends the request

    using Action = Reply::Action;
    // No byte arrives at all, so the 1 s wait for data runs out first.
    QTest::newRow("never answers") << Reply{.action = Action::Stall} << 1000;
    // A byte every 300 ms keeps each wait far below 1 s, so the wait limit does not strike; the 2
    // s limit for the whole attempt has to end it after some six bytes.
    QTest::newRow("trickles its body for ever") << Reply{.action = Action::TrickleBody, .pause = 300ms} << 2000;
    QTest::newRow("trickles header lines for ever") << Reply{.action = Action::TrickleHead, .pause = 300ms}
                                                    << 2000;
}

void TestTelegramNotifier::givesUpOnASlowServer()
{
    QFETCH(Reply, reply);
    QFETCH(int, limitMs);
    LoopbackHttpServer server(m_certs.serverConfiguration(TestCertificates::Server::Localhost));
    server.setReply(kPath, reply);
    TelegramTarget target = targetFor(server);
    target.dataWaitLimit = 1s;
    target.attemptLimit = 2s;
    // Started right before the call, so the measured time cannot be shorter than the limit that
    // ended the request.
    QElapsedTimer elapsed;
    elapsed.start();

    QVERIFY_THROWS_NO_EXCEPTION(sendTelegramMessage(target, kToken, u"42"_s, u"203.0.113.7"_s));

    // Giving up must not lead to a second attempt, which would double the time the caller waits.
    QCOMPARE(server.requestCount(kPath), 1);
    // Far apart on purpose: this tells the configured limits from the production ones of
    // 90 s, it measures nothing finer.
    QVERIFY(elapsed.elapsed() >= limitMs);
    QVERIFY2(elapsed.elapsed() < 30000, qPrintable(u"returned after %1 ms"_s.arg(elapsed.elapsed())));
}

void TestTelegramNotifier::stopEndsTheRequest_data()
{
    QTest::addColumn<int>("stopAfterMs");  // 0: set before the message is sent

    QTest::newRow("stopped while the Bot API keeps silent") << 300;
    QTest::newRow("stopped before sending") << 0;
}

void TestTelegramNotifier::stopEndsTheRequest()
{
    QFETCH(int, stopAfterMs);
    LoopbackHttpServer server(m_certs.serverConfiguration(TestCertificates::Server::Localhost));
    server.setReply(kPath, Reply{.action = Reply::Action::Stall});
    TelegramTarget target = targetFor(server);

    // stopAfter() hands the flag to the callback, so it can be put into the target only in here,
    // before sending begins.
    const StoppedCall call = stopAfter(std::chrono::milliseconds(stopAfterMs), [&](const std::atomic<bool>* stop) {
        target.stop = stop;
        sendTelegramMessage(target, kToken, u"42"_s, u"203.0.113.7"_s);
    });

    // If the call had returned by itself, the time measured after the stop would say nothing.
    QVERIFY2(call.stopped, "the request ended before it was stopped");
    // About 50 ms are expected; the bound only tells a stop from the 90 s wait for the answer.
    QVERIFY2(call.ranAfterStop < 1s, qPrintable(u"ran %1 ms after the stop"_s.arg(call.ranAfterStop.count())));
    // After 300 ms the request has reached the server and waits for its answer, so one is counted.
    // With 0 the flag is already set on entry and no request may go out.
    QCOMPARE(server.requestCount(kPath), stopAfterMs > 0 ? 1 : 0);
}

// No window is involved: a QCoreApplication is enough, and the test runs without a display.
QTEST_GUILESS_MAIN(TestTelegramNotifier)
#include "tst_telegramnotifier.moc"
