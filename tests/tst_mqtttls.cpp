/*
 * Drives MqttClient, and a copy of the built executable, against brokers and listeners started for
 * the test, and judges them by what a subscriber receives, what the broker logs and which signals
 * the client emits. One set of certificates and one temporary directory serve the whole run, while
 * the work directory changes with each data row. Where a broker takes part in-process, the order
 * is broker, subscriber, client, signal handlers, and only then connectToBroker. The binary also
 * starts itself again as a child in namespaces of its own, whose printed lines the last test
 * reads, so main settles which of the two roles it has first.
 */
#include "core/channels/MqttClient.h"

#include "EchoPage.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "QuorixRun.h"
#include "SilentNameServerNamespace.h"
#include "SilentTcpListener.h"
#include "TestCertificates.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <sys/mount.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kClientId = "quorix-tls-test";
const QByteArray kTopic = "home/quorix/wan";
// Two lines on purpose: the payload has to arrive whole, line break included.
const QByteArray kAnswer = "203.0.113.7\nuptime 4";

using Server = TestCertificates::Server;

enum class ClientCertificate { None, Required };

// What the window does when the broker acknowledges: publish, then disconnect.
void publishWhenAcknowledged(MqttClient& client)
{
    // The client is also the context object, so the connection ends with it and the captured
    // reference cannot outlive it. Publishing has to come first, since nothing can follow the
    // DISCONNECT on the same connection.
    QObject::connect(&client, &MqttClient::connectionAcknowledged, &client, [&client] {
        client.publish(kTopic, kAnswer);
        client.disconnectFromBroker();
    });
}

// The tail of the line mosquitto logs for an accepted client: protocol, clean session, keep-alive
// in seconds. With "p2", which is MQTT 3.1.1, it gives " as quorix-tls-test (p2, c1, k10)." and a
// line break.
QByteArray brokerConnectLine(const QByteArray& protocol)
{
    return " as " + kClientId + " (" + protocol + ", c1, k10).\n";
}

// Inside namespaces of the test's own, where "localhost" stands for ::1 and then 127.0.0.1, as on
// many systems, and the broker listens on 127.0.0.1 alone. With TLS, the refusal of ::1 comes
// only after the connect call. Prints "ipv6 0|1" and "acknowledged 0|1".
int brokerOnTheSecondAddress(const QStringList&, SilentNameServerNamespace& nameServer)
{
    // The child leaves main before the application object there exists, so it needs one of its
    // own. QCoreApplication keeps a reference to argc and uses argv later, so both are locals that
    // live as long as it does.
    int argc = 1;
    char name[] = "second-address";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // Printed before any step that can fail, because the parent decides from this line whether to
    // skip.
    std::printf("ipv6 %d\n", nameServer.hasDocumentationAddress() ? 1 : 0);
    // The bind mount lays this file over /etc/hosts for this mount namespace only. It must be open
    // to have a name, and flushed, or a lookup would read a file whose lines are still in the
    // buffer.
    QTemporaryFile hosts;
    if (!hosts.open() || hosts.write("::1 localhost\n127.0.0.1 localhost\n") < 0 || !hosts.flush()
        || mount(QFile::encodeName(hosts.fileName()).constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(stderr, "cannot name localhost in /etc/hosts\n");
        return 1;
    }
    TestCertificates certificates;
    QString error;
    if (!certificates.generate(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const Server server = Server::LocalhostNameOnly;
    // No accounts, and the final false means that no client certificate is demanded.
    MosquittoBroker broker({}, {certificates.certificateFile(server), certificates.keyFile(server),
                                certificates.caFile(), false});
    MqttClient client(u"localhost"_s, broker.port());
    client.setClientId(kClientId);
    client.setTls({certificates.caFile(), {}, {}});
    bool acknowledged = false;
    bool failed = false;
    QObject::connect(&client, &MqttClient::connectionAcknowledged, &client, [&] { acknowledged = true; });
    QObject::connect(&client, &MqttClient::connectionFailed, &client, [&] { failed = true; });
    QObject::connect(&client, &MqttClient::tlsFailed, &client, [&] { failed = true; });
    // A false return means that no attempt is under way and no signal need follow, so it counts as
    // a failure and the loop below ends at once.
    failed = !client.connectToBroker();
    const QDeadlineTimer deadline(10000);
    // Without a running event loop the signals arrive only through processEvents. The loop ends on
    // an acknowledgement, a failure or after 10 seconds.
    while (!acknowledged && !failed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The verdict is in this line, not in the exit code: 0 is returned even without an
    // acknowledgement, and 1 is kept for a setup that failed.
    std::printf("acknowledged %d\n", acknowledged ? 1 : 0);
    return 0;
}

} // namespace

// MQTT over TLS against a real mosquitto with a TLS listener and a test CA: the certificate is
// checked against the configured name, never the address the client connects to, and a broker
// that fails a check gets nothing and a reason.
class TestMqttTls : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, then init and cleanup around each data row, and the slots in the
    // order of their declaration.
    void initTestCase();
    void init();
    void cleanup();

    void messageArrivesOverTls_data();
    void messageArrivesOverTls();
    void refusedConnectionSaysWhy_data();
    void refusedConnectionSaysWhy();
    void firstBytesAreAClientHelloWithTheName_data();
    void firstBytesAreAClientHelloWithTheName();
    void unreachableBrokerStaysQuiet();
    void unusableFilesEndTheAttempt_data();
    void unusableFilesEndTheAttempt();
    void speaksMqtt311_data();
    void speaksMqtt311();
    void executableRetainsAndDiscoversOverTls();
    void executableLogsWhyTheBrokerGotNothing();
    void brokerReachedOnTheSecondAddressOfItsName();

private:
    std::unique_ptr<MosquittoBroker> tlsBroker(Server server, ClientCertificate clientCertificate) const;
    std::unique_ptr<MqttClient> makeClient(const QString& host, quint16 port, const MqttTlsFiles& files) const;
    // This path is also the client id under which the executable shows up in the broker's log, so
    // the tests search the log for it.
    QString executable() const { return m_dir.filePath(u"bin/quorix"_s); }
    QString iniFile() const { return m_dir.filePath(u"bin/quorix.ini"_s); }

    // Shared by all tests and only read after initTestCase.
    TestCertificates m_certs;
    QTemporaryDir m_dir;
    // Set anew by init for each row, so that logs and state of one run cannot be counted in
    // another.
    QString m_workDir;
};

void TestMqttTls::initTestCase()
{
    // If this fails, Qt Test runs none of the test functions, so they can rely on the certificates
    // and on the copied executable.
    QString error;
    QVERIFY2(m_certs.generate(&error), qPrintable(error));
    // The INI file is read beside the executable: a copy of it gets a directory of its own.
    QVERIFY(QDir(m_dir.path()).mkdir(u"bin"_s));
    QVERIFY(QFile::copy(QStringLiteral(QUORIX_EXECUTABLE), executable()));
}

void TestMqttTls::init()
{
    // Function and row name the directory, for example state/messageArrivesOverTls/CA file. A test
    // without rows has no tag, and its directory is the function's own.
    m_workDir = m_dir.filePath(u"state/%1/%2"_s.arg(QString::fromLatin1(QTest::currentTestFunction()),
                                                     QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(m_workDir));
}

void TestMqttTls::cleanup()
{
    // Runs after a failed row too. A variable left set would give later rows, and the executables
    // they start, a CA they did not configure.
    qunsetenv("SSL_CERT_FILE");
    // Most tests write no INI file; removing one that is not there merely returns false.
    QFile::remove(iniFile());
}

std::unique_ptr<MosquittoBroker> TestMqttTls::tlsBroker(Server server, ClientCertificate clientCertificate) const
{
    MosquittoBroker::TlsListener tls{m_certs.certificateFile(server), m_certs.keyFile(server), m_certs.caFile(),
                                     clientCertificate == ClientCertificate::Required};
    // The empty account list is spelled out with its type because make_unique cannot deduce one
    // from bare braces.
    return std::make_unique<MosquittoBroker>(QList<MosquittoBroker::Account>{}, tls);
}

// Only configures: nothing is sent until the caller runs connectToBroker, which leaves time to
// attach spies and handlers first.
std::unique_ptr<MqttClient> TestMqttTls::makeClient(const QString& host, quint16 port, const MqttTlsFiles& files) const
{
    auto client = std::make_unique<MqttClient>(host, port);
    client->setClientId(kClientId);
    client->setTls(files);
    return client;
}

void TestMqttTls::messageArrivesOverTls_data()
{
    QTest::addColumn<bool>("caFile");  // else the system's CAs, which OpenSSL takes from SSL_CERT_FILE here
    QTest::addColumn<ClientCertificate>("clientCertificate");

    QTest::newRow("CA file") << true << ClientCertificate::None;
    QTest::newRow("system CAs") << false << ClientCertificate::None;
    QTest::newRow("client certificate required") << true << ClientCertificate::Required;
}

// The broker's certificate names only "localhost", no address, while the client connects to the
// address it looked up itself.
void TestMqttTls::messageArrivesOverTls()
{
    QFETCH(bool, caFile);
    QFETCH(ClientCertificate, clientCertificate);

    const auto broker = tlsBroker(Server::LocalhostNameOnly, clientCertificate);
    // Set up before the client connects, so that it is there when the message is published. It
    // refers to the broker, which is declared earlier and therefore destroyed later.
    MqttSubscriber subscriber(*broker, kTopic);
    // In the "system CAs" row caFile stays empty, and the test CA is reached through the
    // environment variable alone, which has to be set before connecting.
    MqttTlsFiles files;
    if (caFile)
        files.caFile = m_certs.caFile();
    else
        qputenv("SSL_CERT_FILE", QFile::encodeName(m_certs.caFile()));
    if (clientCertificate == ClientCertificate::Required) {
        files.certFile = m_certs.clientCertificateFile();
        files.keyFile = m_certs.clientKeyFile();
    }
    const auto client = makeClient(u"localhost"_s, broker->port(), files);
    QSignalSpy tlsFailed(client.get(), &MqttClient::tlsFailed);
    publishWhenAcknowledged(*client);
    QVERIFY(client->connectToBroker());

    QTRY_COMPARE(subscriber.messages().size(), 1);
    QCOMPARE(subscriber.messages().at(0).payload, kAnswer);
    // The line break after the id makes the match cover the whole id. The line shows that the
    // client said goodbye instead of just dropping the connection.
    QTRY_VERIFY(broker->log().contains("Received DISCONNECT from " + kClientId + '\n'));
    // Checked after the DISCONNECT, so the normal end of a connection must not have been reported
    // as a TLS failure either.
    QCOMPARE(tlsFailed.count(), 0);
}

void TestMqttTls::refusedConnectionSaysWhy_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<Server>("server");
    QTest::addColumn<bool>("tlsListener");
    QTest::addColumn<ClientCertificate>("clientCertificate");
    // The exact text carried by tlsFailed, compared as a whole.
    QTest::addColumn<QString>("reason");

    QTest::newRow("certificate of an unknown CA")
        << u"localhost"_s << Server::UnknownCa << true << ClientCertificate::None
        << u"Zertifikat nicht vertrauenswürdig"_s;
    QTest::newRow("certificate for another name")
        << u"localhost"_s << Server::OtherHost << true << ClientCertificate::None
        << u"Zertifikat gilt nicht für localhost"_s;
    // The address itself is configured here, so it is what the certificate is checked against.
    // Connecting to the right machine does not help when the certificate lists no address.
    QTest::newRow("address configured, certificate names only the name")
        << u"127.0.0.1"_s << Server::LocalhostNameOnly << true << ClientCertificate::None
        << u"Zertifikat gilt nicht für 127.0.0.1"_s;
    // TLS 1.3: the client has finished its handshake when the broker asks for what it lacks.
    QTest::newRow("client certificate required, none given")
        << u"localhost"_s << Server::Localhost << true << ClientCertificate::Required
        << u"Verbindung gleich nach dem Handshake geschlossen (Broker verlangt ein Client-Zertifikat?)"_s;
    // The Server value is a filler: without a TLS listener the broker is built with its defaults
    // and no certificate.
    QTest::newRow("plain listener") << u"localhost"_s << Server::Localhost << false << ClientCertificate::None
                                    << u"Handshake gescheitert (kein TLS an diesem Port?)"_s;
}

void TestMqttTls::refusedConnectionSaysWhy()
{
    QFETCH(QString, host);
    QFETCH(Server, server);
    QFETCH(bool, tlsListener);
    QFETCH(ClientCertificate, clientCertificate);
    QFETCH(QString, reason);

    const auto broker = tlsListener ? tlsBroker(server, clientCertificate) : std::make_unique<MosquittoBroker>();
    MqttSubscriber subscriber(*broker, kTopic);
    const auto client = makeClient(host, broker->port(), {m_certs.caFile(), {}, {}});
    QSignalSpy tlsFailed(client.get(), &MqttClient::tlsFailed);
    QSignalSpy acknowledged(client.get(), &MqttClient::connectionAcknowledged);
    publishWhenAcknowledged(*client);
    // True even though each row ends in a refusal: the call only starts the attempt, and the
    // verdict comes later by signal.
    QVERIFY(client->connectToBroker());

    QTRY_VERIFY2(tlsFailed.count() == 1, broker->log().constData());
    QCOMPARE(tlsFailed.at(0).at(0).toString(), reason);
    // Gives a late acknowledgement or message time to turn up; the zero counts below would mean
    // little if taken right after the failure.
    QTest::qWait(300);
    QCOMPARE(acknowledged.count(), 0);
    QCOMPARE(subscriber.messages().size(), 0);
    const QByteArray log = broker->log();
    // mosquitto logs " as " and the id when it accepts a client, so its absence shows that no
    // CONNECT got through.
    QVERIFY2(!log.contains(" as " + kClientId), log.constData());
}

void TestMqttTls::firstBytesAreAClientHelloWithTheName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("serverName");  // empty: no server name at all

    QTest::newRow("name") << u"localhost"_s << QByteArray("localhost");
    QTest::newRow("address") << u"127.0.0.1"_s << QByteArray();
}

// Nothing of MQTT, and no credentials, ever leaves before the handshake: the first bytes are a
// ClientHello, whose server name is the configured name, not the address looked up.
void TestMqttTls::firstBytesAreAClientHelloWithTheName()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, serverName);

    SilentTcpListener listener;
    const auto client = makeClient(host, listener.port(), {m_certs.caFile(), {}, {}});
    // Set only so that the test can search the first bytes for them.
    client->setCredentials("alice", "s3cret");
    QVERIFY(client->connectToBroker());
    // A record header (5 bytes) and the handshake header (4) lead to the extensions.
    QTRY_VERIFY(listener.connectionCount() == 1 && listener.received(0).size() > 9);
    // The rest of the hello, and anything wrongly sent behind it, gets time to arrive before the
    // bytes are copied.
    QTest::qWait(200);
    const QByteArray hello = listener.received(0);
    // The record header is type, version (2 bytes) and length (2 bytes), which puts the handshake
    // type at offset 5.
    QCOMPARE(quint8(hello.at(0)), quint8(0x16));  // handshake record
    QCOMPARE(quint8(hello.at(5)), quint8(0x01));  // ClientHello
    // The server name extension (type 0) holds its one host name after a list length and its
    // type and length: the name follows 0x00 0x00 <len+5> <len+3> 0x00 <len>.
    const auto nameExtension = [](const QByteArray& name) {
        // Two bytes, high byte first, as TLS writes its lengths: 14 becomes 0x00 0x0e.
        const auto be16 = [](qsizetype value) { return QByteArray(1, char(value >> 8)) + char(value & 0xff); };
        // The 5 counts list length (2), name type (1) and name length (2); the 3 leaves out the
        // list length. For "localhost", 9 bytes, this gives 00 00, 00 0e, 00 0c, 00, 00 09 and
        // then the name.
        return QByteArray(2, '\0') + be16(name.size() + 5) + be16(name.size() + 3) + '\0' + be16(name.size()) + name;
    };
    // For an address the search is for an extension holding the address itself, which must not be
    // there.
    if (serverName.isEmpty())
        QVERIFY(!hello.contains(nameExtension(host.toUtf8())));
    else
        QVERIFY(hello.contains(nameExtension(serverName)));
    // Holds for both rows: with a name configured, the address found for it must not show up
    // either.
    QVERIFY(!hello.contains("127.0.0.1"));
    // "MQIsdp" is the protocol name at the start of an MQTT 3.1 CONNECT, the packet that would
    // also carry user and password.
    QVERIFY(!hello.contains("MQIsdp") && !hello.contains("alice") && !hello.contains("s3cret"));
}

// A broker that cannot be reached is no TLS failure: quiet as over plain TCP.
void TestMqttTls::unreachableBrokerStaysQuiet()
{
    // Listening without a port number lets the system pick a free one. Once the probe is closed, a
    // connection to that port is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    const auto client = makeClient(u"localhost"_s, port, {m_certs.caFile(), {}, {}});
    QSignalSpy failed(client.get(), &MqttClient::connectionFailed);
    QSignalSpy tlsFailed(client.get(), &MqttClient::tlsFailed);
    // The refusal may show at once as a false return or later as connectionFailed; both are
    // accepted, and only a TLS failure is ruled out.
    if (client->connectToBroker())
        QTRY_COMPARE(failed.count(), 1);
    QTest::qWait(300);
    QCOMPARE(tlsFailed.count(), 0);
}

void TestMqttTls::unusableFilesEndTheAttempt_data()
{
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("certFile");
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QString>("message");

    // Never created, so the path is sure to lead nowhere.
    const QString missing = m_dir.filePath(u"missing.pem"_s);
    QTest::newRow("CA file missing") << missing << QString() << QString()
                                     << u"TLS-Fehler: CAFile %1 nicht lesbar"_s.arg(missing);
    // A key file is readable and well formed but holds no certificate, which separates this case
    // from the one above.
    QTest::newRow("CA file without a certificate")
        << m_certs.clientKeyFile() << QString() << QString()
        << u"TLS-Fehler: CAFile %1 enthält kein Zertifikat"_s.arg(m_certs.clientKeyFile());
    QTest::newRow("encrypted key")
        << m_certs.caFile() << m_certs.clientCertificateFile() << m_certs.encryptedClientKeyFile()
        << u"TLS-Fehler: KeyFile %1 ist verschlüsselt; ein Kennwort wird nicht abgefragt"_s.arg(
               m_certs.encryptedClientKeyFile());
    QTest::newRow("key of another certificate")
        << m_certs.caFile() << m_certs.clientCertificateFile() << m_certs.keyFile(Server::Localhost)
        << u"TLS-Fehler: KeyFile %1 passt nicht zu CertFile"_s.arg(m_certs.keyFile(Server::Localhost));
    // With KeyFile empty the key is looked for in CertFile, so the message names that file.
    QTest::newRow("no key file, none in the certificate file")
        << m_certs.caFile() << m_certs.clientCertificateFile() << QString()
        << u"TLS-Fehler: CertFile %1 enthält keinen Schlüssel"_s.arg(m_certs.clientCertificateFile());
}

// Before anything goes out; an encrypted key is refused without a prompt on the terminal, which
// would hold the test.
void TestMqttTls::unusableFilesEndTheAttempt()
{
    QFETCH(QString, caFile);
    QFETCH(QString, certFile);
    QFETCH(QString, keyFile);
    QFETCH(QString, message);

    // A port that really listens: an attempt to connect would be counted, so the zero at the end
    // says something.
    SilentTcpListener listener;
    const auto client = makeClient(u"localhost"_s, listener.port(), {caFile, certFile, keyFile});
    try {
        // These errors are thrown by the call itself and not sent by signal, so the text can be
        // compared without waiting.
        client->connectToBroker();
        QFAIL("connectToBroker did not throw");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
    // Lets the event loop run, so that a connection begun despite the exception would reach the
    // listener.
    QTest::qWait(100);
    QCOMPARE(listener.connectionCount(), 0);
}

void TestMqttTls::speaksMqtt311_data()
{
    QTest::addColumn<bool>("tls");

    QTest::newRow("plain") << false;
    QTest::newRow("TLS") << true;
}

void TestMqttTls::speaksMqtt311()
{
    QFETCH(bool, tls);

    const auto broker = tls ? tlsBroker(Server::Localhost, ClientCertificate::None) : std::make_unique<MosquittoBroker>();
    MqttSubscriber subscriber(*broker, kTopic);
    // Not built by makeClient, which calls setTls each time; the plain row must leave that call
    // out.
    auto client = std::make_unique<MqttClient>(u"localhost"_s, broker->port());
    client->setClientId(kClientId);
    client->setProtocol(MqttClient::Protocol::Mqtt311);
    if (tls)
        client->setTls({m_certs.caFile(), {}, {}});
    publishWhenAcknowledged(*client);
    QVERIFY(client->connectToBroker());

    QTRY_COMPARE(subscriber.messages().size(), 1);
    const QByteArray log = broker->log();
    // The broker's own record of the protocol, so it shows what was really spoken and not just
    // what was set.
    QVERIFY2(log.contains(brokerConnectLine("p2")), log.constData());
}

// Through the real executable: the start-up line, retain and Home Assistant discovery over TLS
// with MQTT 3.1.1, and a CA file named relative to the INI file.
void TestMqttTls::executableRetainsAndDiscoversOverTls()
{
    const auto broker = tlsBroker(Server::LocalhostNameOnly, ClientCertificate::None);
    // Beside the INI file, because CAFile below is a bare name. QFile::copy does not overwrite, so
    // the copy is removed again at the end of the test.
    QVERIFY(QFile::copy(m_certs.caFile(), m_dir.filePath(u"bin/broker-ca.pem"_s)));
    const EchoPage page(kAnswer);
    const QByteArray port = QByteArray::number(broker->port());
    QVERIFY(writeFile(iniFile(), withoutRouter("[Link]\nURL=" + page.url().toUtf8() + "\n[MQTT]\nHost=localhost\nPort="
                                               + port + "\nTopic=haus/wan/ip\nTLS=1\nCAFile=broker-ca.pem\n"
                                               "Version=3.1.1\nDiscovery=homeassistant\n")));
    QuorixRun run(executable(), m_workDir);
    run.start();
    // MQTT packets keep their order on a connection, so once the DISCONNECT is logged the broker
    // has everything published before it.
    QTRY_VERIFY_WITH_TIMEOUT(broker->log().contains("Received DISCONNECT from " + executable().toUtf8()), 30000);
    QVERIFY(run.standardErrorLines().contains(u"MQTT: localhost:%1:haus/wan/ip (TLS)"_s.arg(broker->port())));
    QVERIFY(broker->log().contains(" as " + executable().toUtf8() + " (p2, c1, k10)."));

    // Subscribes to all topics only after the executable has disconnected, so it can receive
    // nothing but retained messages: the discovery entry and the answer.
    MqttSubscriber late(*broker, "#");
    QTRY_COMPARE(late.messages().size(), 2);
    QVERIFY(late.messages().at(0).topic.startsWith("homeassistant/sensor/quorix_"));
    QCOMPARE(late.messages().at(1).topic, QByteArray("haus/wan/ip"));
    QCOMPARE(late.messages().at(1).payload, kAnswer);
    QFile::remove(m_dir.filePath(u"bin/broker-ca.pem"_s));
}

// The line the user sees; the change still reaches the daily log, and neither the password nor
// the client's key shows anywhere.
void TestMqttTls::executableLogsWhyTheBrokerGotNothing()
{
    const auto broker = tlsBroker(Server::OtherHost, ClientCertificate::None);
    MqttSubscriber subscriber(*broker, "haus/wan/ip");
    const EchoPage page("203.0.113.7");
    // The file holds a password, so it is written with access for its owner alone. A client
    // certificate and key are configured although this broker demands none, which brings the key
    // into play for the search below.
    QVERIFY(writeFile(iniFile(), withoutRouter("[Link]\nURL=" + page.url().toUtf8() + "\n[MQTT]\nHost=localhost\nPort="
                                               + QByteArray::number(broker->port())
                                               + "\nTopic=haus/wan/ip\nUsername=quorix\nPassword=tls-secret\nTLS=1"
                                               + "\nCAFile=" + m_certs.caFile().toUtf8()
                                               + "\nCertFile=" + m_certs.clientCertificateFile().toUtf8()
                                               + "\nKeyFile=" + m_certs.clientKeyFile().toUtf8() + "\n"),
                      QFile::ReadOwner | QFile::WriteOwner));
    QuorixRun run(executable(), m_workDir);
    run.start();
    // Waits for the whole line, prefix included, for up to 30 seconds, since a complete run of the
    // program has to get that far.
    QTRY_VERIFY_WITH_TIMEOUT(run.standardErrorLines().contains(u"MQTT: TLS-Fehler: Zertifikat gilt nicht für localhost"_s),
                             30000);
    // Exactly one daily log: the failed MQTT delivery must not keep the change from being
    // recorded.
    QVERIFY(QDir(m_workDir).entryList({u"*_Log.txt"_s}, QDir::Files).size() == 1);
    QCOMPARE(subscriber.messages().size(), 0);
    QVERIFY(!broker->log().contains(" as " + executable().toUtf8()));

    const QString errors = run.standardError();
    QVERIFY(!errors.contains(u"tls-secret"_s));
    // Searched line by line, so that a part of the key would be found too. Short lines are passed
    // over: the piece after the last line break is empty, and an empty string is contained in any
    // text.
    for (const QByteArray& keyLine : fileContents(m_certs.clientKeyFile()).split('\n')) {
        if (keyLine.size() > 20)
            QVERIFY(!errors.contains(QString::fromLatin1(keyLine)));
    }
}

// "localhost" as ::1 first, where nothing listens: the client goes on to 127.0.0.1.
void TestMqttTls::brokerReachedOnTheSecondAddressOfItsName()
{
    // The work is done by brokerOnTheSecondAddress in the child process; here only its printed
    // lines are judged. Without output there is nothing to check.
    const std::optional<QByteArray> output = SilentNameServerNamespace::outputOfChild({u"second-address"_s});
    if (!output)
        return;
    // Without IPv6 the ::1 entry could not be tried and refused as intended, and an
    // acknowledgement would prove nothing about going on to the second address.
    if (!output->contains("ipv6 1\n"))
        QSKIP("no IPv6 on loopback here");
    QVERIFY2(output->contains("acknowledged 1\n"), output->constData());
}

int main(int argc, char* argv[])
{
    // Has to come before the application object: the child creates its own, and a process may have
    // only one. An exit code comes back only in the child; in a normal run the tests follow.
    if (const std::optional<int> exitCode =
            SilentNameServerNamespace::runIfNamespaceChild(argc, argv, &brokerOnTheSecondAddress))
        return *exitCode;
    QCoreApplication application(argc, argv);
    TestMqttTls test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mqtttls.moc"
