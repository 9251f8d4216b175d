/*
 * Tests an MQTT client over real loopback sockets, from the raw bytes of its CONNECT to the
 * message a subscriber receives. Where the exact bytes or the moment of closing matter, the peer
 * is a bare TCP listener and a small parser decodes what arrived; where delivery and acceptance
 * matter, it is a Mosquitto broker whose log is matched line by line. Tests attach their spies and
 * handlers before opening the connection, then poll, because connecting, acknowledging and
 * publishing proceed through the event loop. Releasing the client is tested as a step of its own,
 * since it decides whether DISCONNECT goes out and whether a pending signal still arrives.
 */
#include "core/channels/MqttClient.h"

#include "FullBacklogListener.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "SilentTcpListener.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The window sends the full path of its executable: far longer than the 23
// characters MQTT 3.1 names as the limit, and it must go out whole.
const QByteArray kClientId = "/opt/" + QByteArray(88, 'q') + "/quorix";
const QByteArray kTopic = "home/quorix/wan";

// The explicit length is needed: the second byte is zero, and without the 2 the literal would be
// read as a C string and end after 0xE0.
const QByteArray kDisconnectPacket("\xE0\x00", 2);

// Bits of the CONNECT flags byte. A clean session with user name and password gives 0x02 | 0x80 |
// 0x40 = 0xC2.
constexpr int kCleanSessionFlag = 0x02;
constexpr int kPasswordFlag = 0x40;
constexpr int kUserNameFlag = 0x80;

// Credentials are set even when both are empty, so the anonymous tests go through the same calls
// as those with a user.
std::unique_ptr<MqttClient> makeClient(const QString& host, quint16 port, const QByteArray& user = {},
                                       const QByteArray& password = {})
{
    auto client = std::make_unique<MqttClient>(host, port);
    client->setClientId(kClientId);
    client->setCredentials(user, password);
    return client;
}

// What the window does when the broker acknowledges: publish, then disconnect.
void publishWhenAcknowledged(MqttClient& client, const QByteArray& topic, const QByteArray& payload)
{
    // Topic and payload are captured by value because the handler runs long after this function
    // has returned. The client is both sender and context, so the connection, and with it the
    // captured reference, ends when the client does.
    QObject::connect(&client, &MqttClient::connectionAcknowledged, &client, [&client, topic, payload] {
        client.publish(topic, payload);
        client.disconnectFromBroker();
    });
}

// The broker's log line for an accepted CONNECT: protocol 3.1 (p1), clean
// session (c1), keep-alive 10 (k10) and the user name when one was sent.
QByteArray acceptedConnectLine(const QByteArray& user)
{
    // For user alice the line ends in "k10, u'alice').", without a user in "k10).". Matching
    // through the closing bracket makes an unexpected user name fail the test as well as a missing
    // one.
    return " as " + kClientId + " (p1, c1, k10" + (user.isEmpty() ? QByteArray() : ", u'" + user + '\'')
           + ").\n";
}

QByteArray publishLine(qsizetype bytes)
{
    return "Received PUBLISH from " + kClientId + " (d0, q0, r0, m0, '" + kTopic + "', ... ("
           + QByteArray::number(bytes) + " bytes))\n";
}

// The size covers the fixed header too, so whatever was received from that offset on belongs to
// later packets.
struct ConnectPacket {
    QByteArray protocolName;
    int level = 0;
    int flags = 0;
    int keepAlive = 0;
    QList<QByteArray> payload;  // the strings after the variable header
    qsizetype size = 0;         // of the whole packet
};

// CONNECT as a peer received it; none while the packet is not complete.
std::optional<ConnectPacket> parseConnect(const QByteArray& bytes)
{
    // 0x10 is the CONNECT packet type with its low four bits zero. Any other first byte also
    // yields no packet, so a caller that polls for one runs into its timeout.
    if (bytes.size() < 2 || quint8(bytes.at(0)) != 0x10)
        return std::nullopt;
    qsizetype remaining = 0;
    qsizetype position = 1;
    // The remaining length comes in groups of seven bits, lowest first, with the top bit set while
    // more follow. The 100-byte client id with alice and s3cret makes 129, sent as 0x81 0x01: 1 +
    // (1 << 7). Position then stands at 3, and the packet size is 132.
    for (int shift = 0; position < bytes.size(); shift += 7) {
        const quint8 digit = quint8(bytes.at(position++));
        remaining += qsizetype(digit & 0x7f) << shift;
        if (!(digit & 0x80))
            break;
    }
    ConnectPacket packet;
    packet.size = position + remaining;
    if (bytes.size() < packet.size)
        return std::nullopt;
    // High byte first: 0x00 0x0A reads as 10. This and the string reader below both advance the
    // shared position, so the calls must follow the field order of the packet.
    const auto number16 = [&] {
        const int value = quint8(bytes.at(position)) << 8 | quint8(bytes.at(position + 1));
        position += 2;
        return value;
    };
    const auto string = [&] {
        const int length = number16();
        const QByteArray text = bytes.mid(position, length);
        position += length;
        return text;
    };
    packet.protocolName = string();
    packet.level = quint8(bytes.at(position++));
    packet.flags = quint8(bytes.at(position++));
    packet.keepAlive = number16();
    // Stops at the end of the packet, not of the buffer, so a DISCONNECT received right behind
    // CONNECT is not taken for another string.
    while (position < packet.size)
        packet.payload.append(string());
    return packet;
}

// Listening without a port number lets the system pick a free one. The probe closes when it goes
// out of scope on return, so a connection to that port is then refused.
quint16 portWithNothingListening()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Stands for the window releasing its client from a handler that runs after
// CONNACK was read but before the queued acknowledgement is delivered.
class Releaser : public QObject {
public:
    explicit Releaser(std::unique_ptr<MqttClient> client)
        : m_client(std::move(client))
    {
    }
    // Null once the release event has been handled; the test polls this to learn that the client
    // is gone.
    MqttClient* client() const { return m_client.get(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Destroying the client also drops the events still queued for it, which is what the test
        // relies on. A second release event would find the pointer null and do nothing.
        m_client.reset();
        return true;
    }

private:
    std::unique_ptr<MqttClient> m_client;
};

} // namespace

// Qt Test runs the private slots as tests; one ending in _data fills the table for its namesake,
// which then runs once per row.
class TestMqttClient : public QObject {
    Q_OBJECT

private slots:
    void sendsConnectAsMqtt31_data();
    void sendsConnectAsMqtt31();
    void publishesTheAnswerByteExact_data();
    void publishesTheAnswerByteExact();
    void credentialsReachTheBroker_data();
    void credentialsReachTheBroker();
    void brokerReachedByItsName();
    void unreachableBrokerFailsQuietly_data();
    void unreachableBrokerFailsQuietly();
    void unacknowledgedConnectionStaysOpenUntilRelease();
    void releaseBeforeTheEventLoopRanStillSaysGoodbye();
    void sameClientIdTwiceInARow();
    void releasedClientDiscardsAQueuedAcknowledgement();
    void configurationErrorsAreThrownWithoutThePassword_data();
    void configurationErrorsAreThrownWithoutThePassword();
};

void TestMqttClient::sendsConnectAsMqtt31_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<QByteArray>>("payload");

    QTest::newRow("no credentials") << QByteArray() << QByteArray() << kCleanSessionFlag
                                    << QList<QByteArray>{kClientId};
    QTest::newRow("user and password")
        << QByteArray("alice") << QByteArray("s3cret") << (kCleanSessionFlag | kUserNameFlag | kPasswordFlag)
        << QList<QByteArray>{kClientId, "alice", "s3cret"};
    QTest::newRow("user without password") << QByteArray("alice") << QByteArray()
                                           << (kCleanSessionFlag | kUserNameFlag)
                                           << QList<QByteArray>{kClientId, "alice"};
    // MQTT does not permit a password without a user name, so the expected flags and payload equal
    // those of the row without credentials.
    QTest::newRow("password without user sends neither")
        << QByteArray() << QByteArray("s3cret") << kCleanSessionFlag << QList<QByteArray>{kClientId};
}

void TestMqttClient::sendsConnectAsMqtt31()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(int, flags);
    QFETCH(QList<QByteArray>, payload);

    SilentTcpListener listener;
    const auto client = makeClient(u"127.0.0.1"_s, listener.port(), user, password);
    QVERIFY(client->connectToBroker());
    // Parses afresh at each poll, since CONNECT may arrive in pieces, and insists on a single
    // connection.
    const auto connectPacket = [&listener] {
        return listener.connectionCount() == 1 ? parseConnect(listener.received(0)) : std::nullopt;
    };
    QTRY_VERIFY(connectPacket().has_value());

    const ConnectPacket packet = *connectPacket();
    QCOMPARE(packet.protocolName, QByteArray("MQIsdp"));
    QCOMPARE(packet.level, 3);
    QCOMPARE(packet.flags, flags);  // also: no will
    QCOMPARE(packet.keepAlive, 10);
    QCOMPARE(packet.payload, payload);
    // Nothing may follow CONNECT while the listener has not acknowledged it.
    QCOMPARE(listener.received(0).size(), packet.size);
}

void TestMqttClient::publishesTheAnswerByteExact_data()
{
    QTest::addColumn<QByteArray>("answer");

    // The line-ending rows differ by one byte, 19 against 20, so a client that normalised line
    // ends would fail on the payload and on the logged byte count.
    QTest::newRow("one line") << QByteArray("203.0.113.7");
    QTest::newRow("two lines with LF") << QByteArray("203.0.113.7\nlink up");
    QTest::newRow("two lines with CR LF") << QByteArray("203.0.113.7\r\nlink up");
    QTest::newRow("UTF-8") << QByteArray("Adresse ge\xc3\xa4ndert\n203.0.113.7");
}

void TestMqttClient::publishesTheAnswerByteExact()
{
    QFETCH(QByteArray, answer);

    MosquittoBroker broker;
    // The subscriber has to exist before the client publishes: the message is not retained, so a
    // later subscription would get nothing.
    MqttSubscriber subscriber(broker, kTopic);
    const auto client = makeClient(u"127.0.0.1"_s, broker.port());
    publishWhenAcknowledged(*client, kTopic, answer);
    QVERIFY(client->connectToBroker());

    QTRY_COMPARE(subscriber.messages().size(), 1);
    const MqttSubscriber::Message message = subscriber.messages().at(0);
    QCOMPARE(message.topic, kTopic);
    QCOMPARE(message.payload, answer);
    // QoS 0 and no retain flag, then a DISCONNECT rather than a dropped socket.
    QTRY_VERIFY(broker.log().contains("Client " + kClientId + " disconnected.\n"));
    // Copied only after the disconnect line has appeared, because the PUBLISH and DISCONNECT lines
    // looked for next are written before it.
    const QByteArray log = broker.log();
    QVERIFY2(log.contains(publishLine(answer.size())), log.constData());
    QVERIFY2(log.contains("Received DISCONNECT from " + kClientId + '\n'), log.constData());
}

void TestMqttClient::credentialsReachTheBroker_data()
{
    QTest::addColumn<bool>("passwordFile");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("password file: user and password") << true << QByteArray("alice") << QByteArray("s3cret") << true;
    QTest::newRow("password file: wrong password") << true << QByteArray("alice") << QByteArray("wrong") << false;
    // Refused because the client sends neither value without a user name, which makes this an
    // anonymous attempt at a broker that wants an account.
    QTest::newRow("password file: password without user")
        << true << QByteArray() << QByteArray("s3cret") << false;
    QTest::newRow("anonymous: user without password") << false << QByteArray("alice") << QByteArray() << true;
    QTest::newRow("anonymous: password without user") << false << QByteArray() << QByteArray("s3cret") << true;
}

void TestMqttClient::credentialsReachTheBroker()
{
    QFETCH(bool, passwordFile);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(bool, accepted);

    MosquittoBroker broker(passwordFile ? QList<MosquittoBroker::Account>{{"alice", "s3cret"}}
                                        : QList<MosquittoBroker::Account>{});
    MqttSubscriber subscriber(broker, kTopic);
    const auto client = makeClient(u"127.0.0.1"_s, broker.port(), user, password);
    QSignalSpy acknowledged(client.get(), &MqttClient::connectionAcknowledged);
    // Attached for the refused rows too: the handler then tries to publish, and the log check
    // below shows that the broker took no message from it.
    publishWhenAcknowledged(*client, kTopic, "203.0.113.7");
    QVERIFY(client->connectToBroker());

    // A refusal in CONNACK acknowledges the connection all the same.
    QTRY_COMPARE(acknowledged.size(), 1);
    if (accepted) {
        QTRY_COMPARE(subscriber.messages().size(), 1);
        QCOMPARE(subscriber.messages().at(0).payload, QByteArray("203.0.113.7"));
        const QByteArray log = broker.log();
        // For the row with a password but no user this expects a line without a user name.
        QVERIFY2(log.contains(acceptedConnectLine(user)), log.constData());
    } else {
        // The broker drops a refused client after CONNACK; nothing it sent comes after that.
        QTRY_VERIFY(broker.log().contains("disconnected, not authorised.\n"));
        const QByteArray log = broker.log();
        // The 5 is the return code for "not authorised". This line names the peer by address,
        // whereas an accepted client is named by its id.
        QVERIFY2(log.contains("Sending CONNACK to 127.0.0.1 (0, 5)\n"), log.constData());
        QVERIFY2(!log.contains("Received PUBLISH"), log.constData());
        QCOMPARE(subscriber.messages().size(), 0);
    }
}

// The client looks the name up itself and hands the broker's address to libmosquitto.
void TestMqttClient::brokerReachedByItsName()
{
    SilentTcpListener listener;
    const auto client = makeClient(u"localhost"_s, listener.port());
    QVERIFY(client->connectToBroker());
    QTRY_VERIFY(listener.connectionCount() == 1 && parseConnect(listener.received(0)).has_value());
}

void TestMqttClient::unreachableBrokerFailsQuietly_data()
{
    QTest::addColumn<QString>("peer");

    QTest::newRow("nothing listening") << u"refused"_s;
    QTest::newRow("host name does not resolve") << u"unresolvable"_s;
    QTest::newRow("connection not opened within 1000 ms") << u"unanswered"_s;
}

void TestMqttClient::unreachableBrokerFailsQuietly()
{
    QFETCH(QString, peer);

    // Lives outside the branch that creates it, so that the listener stays up until the test ends;
    // the other rows leave it empty.
    std::optional<FullBacklogListener> unanswering;
    QString host = u"127.0.0.1"_s;
    quint16 port = 0;
    if (peer == u"refused")
        port = portWithNothingListening();
    if (peer == u"unresolvable") {
        // The .invalid domain is reserved and never resolves, so the port that goes with it plays
        // no part.
        host = u"broker.invalid"_s;
        port = 1883;
    }
    if (peer == u"unanswered") {
        unanswering.emplace();
        port = unanswering->port();
    }
    const auto client = makeClient(host, port);
    QSignalSpy acknowledged(client.get(), &MqttClient::connectionAcknowledged);
    QSignalSpy failed(client.get(), &MqttClient::connectionFailed);

    // Either answer is quiet: false at once (a refusal on loopback comes at
    // once), or connectionFailed later.
    const bool started = client->connectToBroker();
    // A name that cannot be resolved must be reported by the return value, whereas an unanswered
    // connection must first count as started and fail later.
    if (peer == u"unresolvable")
        QVERIFY(!started);
    if (peer == u"unanswered")
        QVERIFY(started);
    // Exactly one failure signal may come, and only after a successful start; the 5000 ms leave
    // ample room beyond the 1000 ms allowed for opening.
    if (started)
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    else
        QCOMPARE(failed.size(), 0);
    QCOMPARE(acknowledged.size(), 0);
}

void TestMqttClient::unacknowledgedConnectionStaysOpenUntilRelease()
{
    SilentTcpListener listener;
    auto client = makeClient(u"127.0.0.1"_s, listener.port());
    QSignalSpy acknowledged(client.get(), &MqttClient::connectionAcknowledged);
    QSignalSpy failed(client.get(), &MqttClient::connectionFailed);
    QVERIFY(client->connectToBroker());
    QTRY_VERIFY(listener.connectionCount() == 1 && parseConnect(listener.received(0)).has_value());
    // Taken before the release, so that the bytes after CONNECT can be compared on their own at
    // the end.
    const qsizetype connectSize = parseConnect(listener.received(0))->size;

    // Past the 1000 ms allowed for opening: an open connection is not given up.
    QTest::qWait(1500);
    QVERIFY(!listener.closedByPeer(0));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(acknowledged.size(), 0);

    // Destroying the client is the only goodbye here: the test never calls disconnectFromBroker,
    // yet DISCONNECT must be sent before the socket closes.
    client.reset();
    QTRY_VERIFY(listener.closedByPeer(0));
    QCOMPARE(listener.received(0).mid(connectSize), kDisconnectPacket);
}

void TestMqttClient::releaseBeforeTheEventLoopRanStillSaysGoodbye()
{
    SilentTcpListener listener;
    auto client = makeClient(u"127.0.0.1"_s, listener.port());
    QVERIFY(client->connectToBroker());
    // The TCP connection on loopback stands at once, though no handler has seen it yet and
    // CONNECT still waits in the client's queue: both packets leave in order.
    client.reset();

    QTRY_VERIFY(listener.connectionCount() == 1 && listener.closedByPeer(0));
    const std::optional<ConnectPacket> connect = parseConnect(listener.received(0));
    // Checked before the packet is used: CONNECT must have gone out whole even though the client
    // was destroyed right after connecting.
    QVERIFY(connect.has_value());
    QCOMPARE(listener.received(0).mid(connect->size), kDisconnectPacket);
}

void TestMqttClient::sameClientIdTwiceInARow()
{
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker, kTopic);
    const QList<QByteArray> answers{"203.0.113.7", "203.0.113.8"};
    for (const QByteArray& answer : answers) {
        // Scoped to one pass of the loop, so the first client is destroyed before the second
        // connects under the same id.
        const auto client = makeClient(u"127.0.0.1"_s, broker.port());
        publishWhenAcknowledged(*client, kTopic, answer);
        QVERIFY(client->connectToBroker());
        // The expected total is the position in the list plus one, 1 and then 2, which requires
        // the answers to differ.
        QTRY_COMPARE(subscriber.messages().size(), answers.indexOf(answer) + 1);
        // Waits until the broker has let go of the id. If the next client came earlier, the broker
        // would treat it as a takeover and log "already connected", which is ruled out below.
        QTRY_COMPARE(broker.log().count("Client " + kClientId + " disconnected.\n"), answers.indexOf(answer) + 1);
    }

    QCOMPARE(subscriber.messages().at(0).payload, answers.at(0));
    QCOMPARE(subscriber.messages().at(1).payload, answers.at(1));
    const QByteArray log = broker.log();
    QCOMPARE(log.count(acceptedConnectLine({})), 2);
    QVERIFY2(!log.contains("already connected"), log.constData());
}

void TestMqttClient::releasedClientDiscardsAQueuedAcknowledgement()
{
    MosquittoBroker broker;
    Releaser releaser(makeClient(u"127.0.0.1"_s, broker.port()));
    // A plain pointer beside the owner, valid only until the releaser handles its event; it is not
    // used after the event loop starts running.
    MqttClient* client = releaser.client();
    QObject window;
    int acknowledgements = 0;
    // The context is a separate object that outlives the client, as the window would, so the
    // client's end alone must stop the signal.
    connect(client, &MqttClient::connectionAcknowledged, &window, [&acknowledgements] { ++acknowledgements; });
    QVERIFY(client->connectToBroker());

    // The read notifier's handler is the code that takes CONNACK in. A
    // high-priority event posted right after it is delivered ahead of
    // anything that handler queued, so the client is gone before a queued
    // acknowledgement could arrive; one emitted inside the handler, or queued
    // elsewhere than on the client, would still reach the window.
    QSocketNotifier* reader = nullptr;
    for (QSocketNotifier* notifier : client->findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Read)
            reader = notifier;
    }
    QVERIFY(reader);
    // Slots run in the order they were connected. Connecting here, after connectToBroker has
    // created the notifier, lets the handler the client attached earlier run first. The event
    // queue takes ownership of the posted event.
    connect(reader, &QSocketNotifier::activated, &releaser, [&releaser] {
        QCoreApplication::postEvent(&releaser, new QEvent(QEvent::User), Qt::HighEventPriority);
    });

    QTRY_VERIFY(!releaser.client());
    // Shows that the broker had accepted the client, so the missing signal is not just a
    // connection that never got that far.
    QVERIFY(broker.log().contains("Sending CONNACK to " + kClientId + " (0, 0)\n"));
    // The trailing space leaves the wording open: any line that starts this way will do, whichever
    // way the broker describes the end of the connection.
    QTRY_VERIFY(broker.log().contains("Client " + kClientId + ' '));
    // Gives a stray acknowledgement time to arrive before the count is checked; absence cannot be
    // polled for.
    QTest::qWait(300);
    QCOMPARE(acknowledgements, 0);
}

void TestMqttClient::configurationErrorsAreThrownWithoutThePassword_data()
{
    QTest::addColumn<QByteArray>("clientId");
    QTest::addColumn<QByteArray>("user");

    // The bytes 0xFF and 0xFE never occur in valid UTF-8.
    QTest::newRow("client id not UTF-8") << QByteArray("/opt/\xff\xfe/quorix") << QByteArray("alice");
    // MQTT strings carry a 16-bit length, so 65535 bytes is the limit and 70000 cannot be encoded.
    QTest::newRow("user name too long for MQTT") << kClientId << QByteArray(70000, 'u');
}

void TestMqttClient::configurationErrorsAreThrownWithoutThePassword()
{
    QFETCH(QByteArray, clientId);
    QFETCH(QByteArray, user);

    // A live listener, so that an error can only stem from the configuration and not from a
    // refused connection.
    SilentTcpListener listener;
    MqttClient client(u"127.0.0.1"_s, listener.port());
    client.setClientId(clientId);
    client.setCredentials(user, "pw-Geheimnis");
    try {
        client.connectToBroker();
        QFAIL("no error raised");
    } catch (const std::runtime_error& error) {
        const QByteArray message = error.what();
        QVERIFY(!message.isEmpty());
        // Searches for part of the password, so a message that quotes it without its beginning is
        // caught too.
        QVERIFY2(!message.contains("Geheimnis"), message.constData());
    }
}

// Runs the tests under a QCoreApplication: no display is needed, but there is an event loop for
// the socket notifiers and queued signals.
QTEST_GUILESS_MAIN(TestMqttClient)
#include "tst_mqttclient.moc"
