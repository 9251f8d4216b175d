/*
 * Runs the main window through query cycles against local peers and checks what the event log,
 * database, Telegram, MQTT, command and daily log receive. init() has already completed a first
 * cycle when a test body begins, so expected counts include that cycle's output. Tests then alter
 * the answer or the settings and run further cycles, each a minute later on the peers' clock. MQTT
 * messages and command calls arrive on their own time and are polled, while the log, database and
 * Telegram are compared as soon as a cycle ends.
 */
#include "ChannelPeers.h"
#include "CycleWait.h"
#include "EventLogEntries.h"

#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QFile>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Both passwords are handed to the peers in init() and searched for in the event log by cleanup(),
// so they must be strings that no ordinary entry contains.
const QString kMqttPassword = u"mqtt-secret"_s;
const QString kDbPassword = u"db-secret"_s;
// The command's one run for the first answer: "--ip $IP$" with the answer's first line.
const QList<QStringList> kFirstCall{{u"--ip"_s, u"203.0.113.7"_s}};
} // namespace

// One change of the answer through every channel of the real window, each against a real peer:
// a mosquitto broker, a loopback HTTPS server standing in for the Bot API, an SQLite file and a
// command that records its arguments.
class TestChangeChannels : public QObject {
    Q_OBJECT

private slots:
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

    // Declared before the window, so that it is destroyed after it: the window is built on the
    // seams of these peers.
    ChannelPeers m_peers;
    std::unique_ptr<TfrmMain> m_window;
};

void TestChangeChannels::init()
{
    ChannelPeers::Settings settings;
    settings.runParam = u"--ip $IP$"_s;
    settings.execSql = u"UPDATE wan SET ip=CAST($IP$ AS TEXT) WHERE id=1"_s;
    settings.mqttAccount = {"quorix", kMqttPassword.toUtf8()};
    settings.dbPassword = kDbPassword;
    settings.rowToUpdate = true;
    QString error;
    QVERIFY2(m_peers.start(settings, &error), qPrintable(error));
    // Must be set before the window is shown, since showing it starts the first cycle.
    m_peers.echoPage().setAnswer("203.0.113.7\nuptime 4");
    m_window = std::make_unique<TfrmMain>(m_peers.seams());
    m_window->show();  // the start-up sequence runs the first cycle
    QVERIFY(waitForCycleEnd(*m_window));
}

// Runs after each test, so every scenario, including those with failing channels, is also checked
// for the bot token and passwords in its log.
void TestChangeChannels::cleanup()
{
    for (const QString& line : logEntries()) {
        QVERIFY2(!line.contains(m_peers.telegramToken()) && !line.contains(kMqttPassword) && !line.contains(kDbPassword),
                 qPrintable(line));
    }
    // The window goes first, while the peers it is connected to still run.
    m_window.reset();
    m_peers.stop();
}

void TestChangeChannels::cycle(const QByteArray& body)
{
    m_peers.echoPage().setAnswer(body);
    // Gives each cycle its own stamp: the first is 09:07:03, the next 09:08:03.
    m_peers.advanceClock(std::chrono::minutes(1));
    QVERIFY(runCycle(*m_window));
}

QStringList TestChangeChannels::logEntries() const
{
    // Without a window, as when init() failed before making one, the list is empty and cleanup()
    // can still loop over it.
    return m_window ? eventLogEntries(*m_window) : QStringList();
}

void TestChangeChannels::changeReachesEveryChannelOnce()
{
    // Five entries describe the set-up and the sixth is the change. Later tests build on this
    // count of six.
    QCOMPARE(logEntries(),
             (QStringList{u"SSL: OpenSSL test"_s, u"Run: %1 --ip $IP$"_s.arg(m_peers.scriptPath()),
                          u"MQTT: 127.0.0.1:%1:wan/ip"_s.arg(m_peers.broker().port()), u"Telegram: aktiv."_s, u"DB: sqlite-3:%1"_s.arg(m_peers.databasePath()),
                          u"5-3-26 09:07:03: 203.0.113.7\nuptime 4"_s}));
    QCOMPARE(m_peers.storedAddresses(), QStringList{u"203.0.113.7\nuptime 4"_s});
    QCOMPARE(m_peers.telegram().requestCount(m_peers.telegramPath()), 1);
    // The line break and the blank of the answer travel percent-encoded, as %0A and %20.
    QVERIFY(m_peers.telegram().requestHeads().value(0).startsWith(
        "POST " + m_peers.telegramPath() + "?chat_id=@wanwatch&text=203.0.113.7%0Auptime%204 HTTP/1.1"));
    QTRY_COMPARE(m_peers.subscriber().messages().size(), 1);
    QCOMPARE(m_peers.subscriber().messages().at(0).payload, QByteArray("203.0.113.7\nuptime 4"));
    QTRY_COMPARE(m_peers.commandCalls(), kFirstCall);
    // The name holds year, month and day with two digits each, while the stamps inside are
    // day-month-year without padding. Only the first line of the answer is written here.
    QFile daily(u"260305_Log.txt"_s);
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QCOMPARE(daily.readAll(), QByteArray("5-3-26 09:07:03: 203.0.113.7\n"));

    // The same answer again changes nothing anywhere.
    cycle("203.0.113.7\nuptime 4\n");
    // There is no event to wait for when nothing should happen, so a stray message or command call
    // gets 300 ms to show up before the counts are compared.
    QTest::qWait(300);
    QCOMPARE(logEntries().size(), 6);
    QCOMPARE(m_peers.telegram().requestHeads().size(), 1);
    QCOMPARE(m_peers.subscriber().messages().size(), 1);
    QCOMPARE(m_peers.commandCalls(), kFirstCall);
}

void TestChangeChannels::laterLineChangeSkipsCommandAndDailyLog()
{
    // A publish still waiting for its acknowledgement is dropped by the next cycle.
    QTRY_COMPARE(m_peers.subscriber().messages().size(), 1);
    // The first call has to be recorded before the next cycle; otherwise the comparison at the end
    // could not tell a late first call from a second one.
    QTRY_COMPARE(m_peers.commandCalls(), kFirstCall);
    // Only the second line differs. Event log, database, Telegram and MQTT follow the full answer;
    // the command and the daily log follow its first line.
    cycle("203.0.113.7\nuptime 5");

    QCOMPARE(logEntries().last(), u"5-3-26 09:08:03: 203.0.113.7\nuptime 5"_s);
    QCOMPARE(m_peers.storedAddresses(), QStringList{u"203.0.113.7\nuptime 5"_s});
    QCOMPARE(m_peers.telegram().requestHeads().size(), 2);
    QTRY_COMPARE(m_peers.subscriber().messages().size(), 2);
    QTest::qWait(300);
    QCOMPARE(m_peers.commandCalls(), kFirstCall);
    QFile daily(u"260305_Log.txt"_s);
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QCOMPARE(daily.readAll(), QByteArray("5-3-26 09:07:03: 203.0.113.7\n"));
}

void TestChangeChannels::connectionsLastUntilTheNextCycle()
{
    QVERIFY(m_window->watcher().lastCycle().databaseOpen);
    QVERIFY(m_window->watcher().lastCycle().mqttClientKept);
    QTRY_COMPARE(m_peers.subscriber().messages().size(), 1);

    cycle("203.0.113.7\nuptime 4");  // no change
    // Each cycle first lets go of what the previous one left open, and only a change opens it
    // again; hence both are gone after an unchanged answer.
    QVERIFY(!m_window->watcher().lastCycle().databaseOpen);
    QVERIFY(!m_window->watcher().lastCycle().mqttClientKept);

    // Two changes in a row: two connections of their own with the same client id.
    cycle("203.0.113.8");
    QTRY_COMPARE(m_peers.subscriber().messages().size(), 2);
    QCOMPARE(m_peers.subscriber().messages().at(1).payload, QByteArray("203.0.113.8"));
    QVERIFY(m_window->watcher().lastCycle().databaseOpen);
}

void TestChangeChannels::updateThatMissesLogsOneLine()
{
    // The statement is valid but matches no row, which is reported by a log line of its own
    // instead of an SQL error.
    changeSettings(*m_window, [](Configuration& settings) { settings.sExecSql = u"UPDATE wan SET ip=$IP$ WHERE id=2"_s; });
    cycle("203.0.113.9");
    const QStringList log = logEntries();
    QCOMPARE(log.mid(log.size() - 2),
             (QStringList{u"5-3-26 09:08:03: 203.0.113.9"_s, u"DB: Befehl hat keinen Datensatz ge\u00E4ndert!"_s}));

    changeSettings(*m_window,
                   [](Configuration& settings) { settings.sExecSql = u"UPDATE wan SET nosuchcolumn=$IP$ WHERE id=1"_s; });
    // Needs yet another address, because an unchanged answer would not reach the database at all.
    // The log grows by two: the change and one DB line.
    cycle("203.0.113.10");
    const QStringList after = logEntries();
    QCOMPARE(after.size(), log.size() + 2);
    QVERIFY2(after.last().startsWith(u"DB: "_s) && after.last().contains(u"nosuchcolumn"_s), qPrintable(after.last()));
    // A failed statement does not close the connection.
    QVERIFY(m_window->watcher().lastCycle().databaseOpen);
}

void TestChangeChannels::failingChannelsKeepTheOthers()
{
    QTRY_COMPARE(m_peers.subscriber().messages().size(), 1);
    changeSettings(*m_window, [&](Configuration& settings) {
        settings.sRunCmd = u"quorix-no-such-command"_s;
        // SQLite can create a missing file but not a missing directory, so opening this database
        // fails.
        settings.DB.database = m_peers.filePath(u"missing/wan.db"_s);
    });
    m_peers.stopTelegram();

    cycle("198.51.100.4");

    const QStringList log = logEntries();
    // The six entries of the first cycle, then the change, the database error and the command
    // error. The stopped Telegram server has added none by now.
    QCOMPARE(log.size(), 9);
    QCOMPARE(log.at(6), u"5-3-26 09:08:03: 198.51.100.4"_s);
    QVERIFY2(log.at(7).startsWith(u"DB: "_s), qPrintable(log.at(7)));
    QCOMPARE(log.at(8), u"E: Executable not found: \"quorix-no-such-command\""_s);
    // MQTT and the daily log still get the new address although three other channels fail.
    QTRY_COMPARE(m_peers.subscriber().messages().size(), 2);
    QFile daily(u"260305_Log.txt"_s);
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QCOMPARE(daily.readAll(), QByteArray("5-3-26 09:07:03: 203.0.113.7\n5-3-26 09:08:03: 198.51.100.4\n"));
    // Online refers to the address query, so failing channels leave it true.
    QVERIFY(m_window->watcher().lastCycle().bOnline);
}

QTEST_MAIN(TestChangeChannels)
#include "tst_changechannels.moc"
