#include "EventLogEntries.h"
#include "LoopbackHttpServer.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "TestCertificates.h"

#include "app/fMain.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
using Reply = LoopbackHttpServer::Reply;

const QString kToken = u"123456789:AAHk-secret_Token"_s;
const QString kMqttPassword = u"mqtt-secret"_s;
const QString kDbPassword = u"db-secret"_s;

Reply answer(const QByteArray& body)
{
    Reply reply;
    reply.body = body;
    return reply;
}
} // namespace

// One change of the answer through every channel of the real window, each against a real peer:
// a mosquitto broker, a loopback HTTPS server standing in for the Bot API, an SQLite file and a
// command that records its arguments.
class TestChangeChannels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changeReachesEveryChannelOnce();
    void laterLineChangeSkipsCommandAndDailyLog();
    void connectionsLastUntilTheNextCycle();
    void updateThatMissesLogsOneLine();
    void failingChannelsKeepTheOthers();

private:
    void cycle(const QByteArray& body);
    QStringList logEntries() const;
    QString storedAddress() const;
    QByteArray recordedArguments() const;

    TestCertificates m_certs;
    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackHttpServer> m_echo;
    std::unique_ptr<LoopbackHttpServer> m_telegram;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::unique_ptr<MqttSubscriber> m_subscriber;
    std::unique_ptr<TfrmMain> m_window;
    QString m_database;
    QString m_script;
    int m_clockSeconds = 0;
};

void TestChangeChannels::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "the loopback HTTPS server needs Qt's TLS backend");
    QString error;
    QVERIFY2(m_certs.generate(&error), qPrintable(error));
    QVERIFY(QDir::setCurrent(m_dir.path()));

    m_script = m_dir.filePath(u"record.sh"_s);
    QFile script(m_script);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s|' \"$@\" >> \"$0.args\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestChangeChannels::init()
{
    m_echo = std::make_unique<LoopbackHttpServer>();
    m_telegram = std::make_unique<LoopbackHttpServer>(m_certs.serverConfiguration(TestCertificates::Server::Localhost));
    m_broker = std::make_unique<MosquittoBroker>(QList<MosquittoBroker::Account>{{"quorix", kMqttPassword.toUtf8()}});
    m_subscriber = std::make_unique<MqttSubscriber>(*m_broker, "wan/ip");

    m_database = m_dir.filePath(u"wan.db"_s);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"setup"_s);
        db.setDatabaseName(m_database);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"DROP TABLE IF EXISTS wan"_s));
        QVERIFY(query.exec(u"CREATE TABLE wan (id INTEGER PRIMARY KEY, ip TEXT)"_s));
        QVERIFY(query.exec(u"INSERT INTO wan VALUES (1, '')"_s));
    }
    QSqlDatabase::removeDatabase(u"setup"_s);
    QFile::remove(m_script + u".args"_s);
    for (const QString& log : QDir().entryList({u"*_Log.txt"_s}))
        QVERIFY(QFile::remove(log));

    MainWindowSeams seams;
    m_clockSeconds = 0;
    seams.now = [this] { return QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)).addSecs(m_clockSeconds); };
    seams.tls = {true, u"OpenSSL test"_s};
    seams.echoEndpoints = {};
    seams.caBundle = m_certs.caFile();
    seams.telegramApiHost = u"127.0.0.1:"_s + QString::number(m_telegram->port());
    seams.iniFile = m_dir.filePath(u"quorix.ini"_s);
    QFile ini(seams.iniFile);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(u"[Link]\nURL=%1\n"
              "[Run]\nCmd=%2\nParam=--ip $IP$\n"
              "[MQTT]\nHost=127.0.0.1\nPort=%3\nTopic=wan/ip\nUsername=quorix\nPassword=%4\n"
              "[Telegram]\nToken=%5\nChatID=@wanwatch\n"
              "[DB]\nProtocol=sqlite-3\nDatabase=%6\nPassword=%7\nExecSQL=UPDATE wan SET ip=CAST($IP$ AS TEXT) WHERE id=1\n"_s
                  .arg(m_echo->url("/ip"), m_script, QString::number(m_broker->port()), kMqttPassword, kToken,
                       m_database, kDbPassword)
                  .toUtf8());
    ini.close();
    m_echo->setReply("/ip", answer("203.0.113.7\nuptime 4"));
    m_window = std::make_unique<TfrmMain>(std::move(seams));
    m_window->show();  // the start-up sequence runs the first cycle
}

void TestChangeChannels::cleanup()
{
    for (const QString& line : logEntries()) {
        QVERIFY2(!line.contains(kToken) && !line.contains(kMqttPassword) && !line.contains(kDbPassword),
                 qPrintable(line));
    }
    m_window.reset();
    m_subscriber.reset();
    m_broker.reset();
}

void TestChangeChannels::cycle(const QByteArray& body)
{
    m_echo->setReply("/ip", answer(body));
    m_clockSeconds += 60;
    m_window->Timer1Timer();
}

QStringList TestChangeChannels::logEntries() const
{
    return m_window ? eventLogEntries(*m_window) : QStringList();
}

QString TestChangeChannels::storedAddress() const
{
    QString ip;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
        db.setDatabaseName(m_database);
        if (db.open()) {
            QSqlQuery query(u"SELECT ip FROM wan WHERE id=1"_s, db);
            if (query.next())
                ip = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(u"check"_s);
    return ip;
}

QByteArray TestChangeChannels::recordedArguments() const
{
    QFile file(m_script + u".args"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestChangeChannels::changeReachesEveryChannelOnce()
{
    QCOMPARE(logEntries(),
             (QStringList{u"SSL: OpenSSL test"_s, u"Run: %1 --ip $IP$"_s.arg(m_script), u"MQTT: 127.0.0.1:%1:wan/ip"_s.arg(m_broker->port()),
                          u"Telegram: aktiv."_s, u"DB: sqlite-3:%1"_s.arg(m_database),
                          u"5-3-26 09:07:03: 203.0.113.7\nuptime 4"_s}));
    QCOMPARE(storedAddress(), u"203.0.113.7\nuptime 4"_s);
    QCOMPARE(m_telegram->requestCount("/bot" + kToken.toUtf8() + "/sendMessage"), 1);
    QVERIFY(m_telegram->requestHeads().value(0).startsWith(
        "POST /bot" + kToken.toUtf8() + "/sendMessage?chat_id=@wanwatch&text=203.0.113.7%0Auptime%204 HTTP/1.1"));
    QTRY_COMPARE(m_subscriber->messages().size(), 1);
    QCOMPARE(m_subscriber->messages().at(0).payload, QByteArray("203.0.113.7\nuptime 4"));
    QTRY_COMPARE(recordedArguments(), QByteArray("--ip|203.0.113.7|"));
    QFile daily(u"260305_Log.txt"_s);
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QCOMPARE(daily.readAll(), QByteArray("5-3-26 09:07:03: 203.0.113.7\n"));

    // The same answer again changes nothing anywhere.
    cycle("203.0.113.7\nuptime 4\n");
    QTest::qWait(300);
    QCOMPARE(logEntries().size(), 6);
    QCOMPARE(m_telegram->requestHeads().size(), 1);
    QCOMPARE(m_subscriber->messages().size(), 1);
    QCOMPARE(recordedArguments(), QByteArray("--ip|203.0.113.7|"));
}

void TestChangeChannels::laterLineChangeSkipsCommandAndDailyLog()
{
    // A publish still waiting for its acknowledgement is dropped by the next cycle.
    QTRY_COMPARE(m_subscriber->messages().size(), 1);
    QTRY_COMPARE(recordedArguments(), QByteArray("--ip|203.0.113.7|"));
    cycle("203.0.113.7\nuptime 5");

    QCOMPARE(logEntries().last(), u"5-3-26 09:08:03: 203.0.113.7\nuptime 5"_s);
    QCOMPARE(storedAddress(), u"203.0.113.7\nuptime 5"_s);
    QCOMPARE(m_telegram->requestHeads().size(), 2);
    QTRY_COMPARE(m_subscriber->messages().size(), 2);
    QTest::qWait(300);
    QCOMPARE(recordedArguments(), QByteArray("--ip|203.0.113.7|"));
    QFile daily(u"260305_Log.txt"_s);
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QCOMPARE(daily.readAll(), QByteArray("5-3-26 09:07:03: 203.0.113.7\n"));
}

void TestChangeChannels::connectionsLastUntilTheNextCycle()
{
    QVERIFY(m_window->DB.isConnected());
    QVERIFY(m_window->mqttClient);
    QTRY_COMPARE(m_subscriber->messages().size(), 1);
    QVERIFY(m_window->mqttClient);  // acknowledged, published and disconnected, but kept

    cycle("203.0.113.7\nuptime 4");  // no change
    QVERIFY(!m_window->DB.isConnected());
    QVERIFY(!m_window->mqttClient);

    // Two changes in a row: two connections of their own with the same client id.
    cycle("203.0.113.8");
    QTRY_COMPARE(m_subscriber->messages().size(), 2);
    QCOMPARE(m_subscriber->messages().at(1).payload, QByteArray("203.0.113.8"));
    QVERIFY(m_window->DB.isConnected());
}

void TestChangeChannels::updateThatMissesLogsOneLine()
{
    m_window->sExecSql = u"UPDATE wan SET ip=$IP$ WHERE id=2"_s;
    cycle("203.0.113.9");
    const QStringList log = logEntries();
    QCOMPARE(log.mid(log.size() - 2),
             (QStringList{u"5-3-26 09:08:03: 203.0.113.9"_s, u"DB: Befehl hat keinen Datensatz ge\u00E4ndert!"_s}));

    m_window->sExecSql = u"UPDATE wan SET nosuchcolumn=$IP$ WHERE id=1"_s;
    cycle("203.0.113.10");
    const QStringList after = logEntries();
    QCOMPARE(after.size(), log.size() + 2);
    QVERIFY2(after.last().startsWith(u"DB: "_s) && after.last().contains(u"nosuchcolumn"_s), qPrintable(after.last()));
    QVERIFY(m_window->DB.isConnected());
}

void TestChangeChannels::failingChannelsKeepTheOthers()
{
    QTRY_COMPARE(m_subscriber->messages().size(), 1);
    m_window->sRunCmd = u"quorix-no-such-command"_s;
    m_window->DB.database = m_dir.filePath(u"missing/wan.db"_s);
    m_telegram.reset();  // the Bot API is unreachable

    cycle("198.51.100.4");

    const QStringList log = logEntries();
    QCOMPARE(log.size(), 9);
    QCOMPARE(log.at(6), u"5-3-26 09:08:03: 198.51.100.4"_s);
    QVERIFY2(log.at(7).startsWith(u"DB: "_s), qPrintable(log.at(7)));
    QCOMPARE(log.at(8), u"E: Executable not found: \"quorix-no-such-command\""_s);
    QTRY_COMPARE(m_subscriber->messages().size(), 2);
    QFile daily(u"260305_Log.txt"_s);
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QCOMPARE(daily.readAll(), QByteArray("5-3-26 09:07:03: 203.0.113.7\n5-3-26 09:08:03: 198.51.100.4\n"));
    QVERIFY(m_window->bOnline);
}

QTEST_MAIN(TestChangeChannels)
#include "tst_changechannels.moc"
