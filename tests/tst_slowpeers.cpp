#include "ChannelPeers.h"
#include "CycleWait.h"
#include "EventLogEntries.h"
#include "LoopbackHttpServer.h"
#include "SilentTcpListener.h"

#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = LoopbackHttpServer::Reply;

namespace {

const QString kNoConnection = u"E: Keine Internetverbindung."_s;

QByteArray dailyLog()
{
    QFile file(u"260305_Log.txt"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The real window against peers that hold their answer back: a page or Bot API stand-in that
// trickles it byte by byte or line by line, a broker that takes the connection and says nothing.
// Every wait ends within its limit (shortened here), the cycle goes on as after any failed peer,
// the change still reaches its daily log line, and the next cycle runs.
class TestSlowPeers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tricklingPageGivesWayToTheNextUrl_data();
    void tricklingPageGivesWayToTheNextUrl();
    void tricklingBotApiKeepsTheChange_data();
    void tricklingBotApiKeepsTheChange();
    void silentBrokerDoesNotHoldTheCycle();

private:
    void trickleRows();
    // The window of the peers, the given INI file in place of theirs when one is named.
    void showWindow(const QString& iniFile = {});
    void cycle(const QByteArray& answer);

    ChannelPeers m_peers;
    std::unique_ptr<TfrmMain> m_window;
};

void TestSlowPeers::init()
{
    ChannelPeers::Settings settings;
    settings.execSql = u"UPDATE wan SET ip=CAST($IP$ AS TEXT) WHERE id=1"_s;
    settings.rowToUpdate = true;
    QString error;
    QVERIFY2(m_peers.start(settings, &error), qPrintable(error));
    m_peers.echoPage().setAnswer("203.0.113.7");
}

void TestSlowPeers::cleanup()
{
    m_window.reset();
    m_peers.stop();
}

void TestSlowPeers::trickleRows()
{
    QTest::addColumn<Reply>("reply");

    // One byte or one header line every 300 ms: no single wait comes near its limit of 1 s.
    QTest::newRow("body trickles") << Reply{.action = Reply::Action::TrickleBody, .pause = 300ms};
    QTest::newRow("header lines trickle") << Reply{.action = Reply::Action::TrickleHead, .pause = 300ms};
}

void TestSlowPeers::showWindow(const QString& iniFile)
{
    MainWindowSeams seams = m_peers.seams();
    if (!iniFile.isEmpty())
        seams.iniFile = iniFile;
    seams.dataWaitLimit = 1s;
    seams.attemptLimit = 2s;
    m_window = std::make_unique<TfrmMain>(std::move(seams));
    m_window->show();  // the start-up sequence runs the first cycle
    QVERIFY(waitForCycleEnd(*m_window));
}

void TestSlowPeers::cycle(const QByteArray& answer)
{
    m_peers.echoPage().setAnswer(answer);
    m_peers.advanceClock(1min);
    QVERIFY(runCycle(*m_window));
}

void TestSlowPeers::tricklingPageGivesWayToTheNextUrl_data()
{
    trickleRows();
}

void TestSlowPeers::tricklingPageGivesWayToTheNextUrl()
{
    QFETCH(Reply, reply);
    LoopbackHttpServer tricklingPage;
    tricklingPage.setReply("/ip", reply);
    const QString iniFile = m_peers.filePath(u"two-pages.ini"_s);
    QFile ini(iniFile);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(u"[Prog]\nIntervall=3600\n[Link]\nURL=%1\nURL2=%2\n"_s.arg(tricklingPage.url("/ip"), m_peers.echoPage().url())
                  .toUtf8());
    ini.close();

    showWindow(iniFile);

    QCOMPARE(tricklingPage.requestCount("/ip"), 1);
    QCOMPARE(m_peers.echoPage().requestCount(), 1);
    QCOMPARE(m_window->findChild<QLineEdit*>(u"edLastDat"_s)->text(), u"203.0.113.7"_s);
    const QStringList log = eventLogEntries(*m_window);
    QCOMPARE(log.last(), u"5-3-26 09:07:03: 203.0.113.7"_s);
    QVERIFY(!log.contains(kNoConnection));
    QCOMPARE(dailyLog(), "5-3-26 09:07:03: 203.0.113.7\n");

    cycle("203.0.113.8");
    QCOMPARE(tricklingPage.requestCount("/ip"), 2);
    QCOMPARE(m_window->findChild<QLineEdit*>(u"edLastDat"_s)->text(), u"203.0.113.8"_s);
    QCOMPARE(dailyLog(), "5-3-26 09:07:03: 203.0.113.7\n5-3-26 09:08:03: 203.0.113.8\n");
}

void TestSlowPeers::tricklingBotApiKeepsTheChange_data()
{
    trickleRows();
}

void TestSlowPeers::tricklingBotApiKeepsTheChange()
{
    QFETCH(Reply, reply);
    m_peers.telegram().setReply(m_peers.telegramPath(), reply);

    showWindow();

    // The channel after the notifier and the daily log line still come; nothing is logged for
    // the notifier, which never looks at its outcome.
    QCOMPARE(m_peers.telegram().requestCount(m_peers.telegramPath()), 1);
    QCOMPARE(eventLogEntries(*m_window).last(), u"5-3-26 09:07:03: 203.0.113.7"_s);
    QCOMPARE(m_peers.storedAddresses(), QStringList{u"203.0.113.7"_s});
    QCOMPARE(dailyLog(), "5-3-26 09:07:03: 203.0.113.7\n");
    QTRY_COMPARE(m_peers.subscriber().messages().size(), 1);

    cycle("203.0.113.8");
    QCOMPARE(m_peers.telegram().requestCount(m_peers.telegramPath()), 2);
    QCOMPARE(m_peers.storedAddresses(), QStringList{u"203.0.113.8"_s});
    QCOMPARE(dailyLog(), "5-3-26 09:07:03: 203.0.113.7\n5-3-26 09:08:03: 203.0.113.8\n");
}

void TestSlowPeers::silentBrokerDoesNotHoldTheCycle()
{
    showWindow();
    SilentTcpListener silentBroker;
    changeSettings(*m_window, [&](Configuration& settings) { settings.iMqttPort = silentBroker.port(); });

    cycle("203.0.113.8");

    QCOMPARE(eventLogEntries(*m_window).last(), u"5-3-26 09:08:03: 203.0.113.8"_s);
    QCOMPARE(m_peers.storedAddresses(), QStringList{u"203.0.113.8"_s});
    QCOMPARE(dailyLog(), "5-3-26 09:07:03: 203.0.113.7\n5-3-26 09:08:03: 203.0.113.8\n");
    QTRY_VERIFY(silentBroker.connectionCount() == 1 && silentBroker.received(0).startsWith("\x10"));
    const QByteArray connect = silentBroker.received(0);
    QTest::qWait(1500);  // past the 1000 ms allowed for opening: an open connection waits on
    QVERIFY(!silentBroker.closedByPeer(0));

    // The next cycle ends the unanswered connection, with a goodbye the broker can read.
    cycle("203.0.113.8");
    QVERIFY(!m_window->watcher().lastCycle().mqttClientKept);
    QTRY_VERIFY(silentBroker.closedByPeer(0));
    QCOMPARE(silentBroker.received(0), connect + QByteArray("\xE0\x00", 2));
}

QTEST_MAIN(TestSlowPeers)
#include "tst_slowpeers.moc"
