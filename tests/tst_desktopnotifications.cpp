#include "CycleWait.h"
#include "EchoPage.h"
#include "LoopbackHttpServer.h"
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "XvfbDisplay.h"

#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

// Desktop notifications as dunst receives them on a session bus of the test's own: one for each
// event the user should learn of at once, none for the first answer, none with [Prog] Notify=0.
class TestDesktopNotifications : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void oneNotificationForEachEvent_data();
    void oneNotificationForEachEvent();
    void defaultActionShowsTheWindow();
    void failingDnsRecordNotifiedOnce();

private:
    // The main window on the loopback page, with the INI text given and the desktop's channels on.
    std::unique_ptr<TfrmMain> makeWindow(const QByteArray& iniText,
                                         std::chrono::milliseconds dnsFirstRetryWait = std::chrono::minutes(1));
    QStringList notificationsSince(qsizetype first);

    // The watcher's clock, in seconds after a fixed start: the tests advance it between cycles,
    // which read it in their own thread.
    std::atomic<qint64> m_clock = 0;
    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<NotificationServer> m_server;
    QTemporaryDir m_dir;
    EchoPage m_page;
};

void TestDesktopNotifications::initTestCase()
{
    try {
        m_display = std::make_unique<XvfbDisplay>();
        m_bus = std::make_unique<PrivateSessionBus>(m_display->name());
        // Before the first connection: Qt reads the address once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        m_server = std::make_unique<NotificationServer>(m_display->name(), m_bus->address());
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestDesktopNotifications::cleanupTestCase()
{
    m_server.reset();
    m_bus.reset();
}

std::unique_ptr<TfrmMain> TestDesktopNotifications::makeWindow(const QByteArray& iniText,
                                                               std::chrono::milliseconds dnsFirstRetryWait)
{
    const QString iniFile = m_dir.filePath(u"quorix.ini"_s);
    QFile file(iniFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(iniText) != iniText.size())
        return nullptr;
    file.close();
    MainWindowSeams seams;
    seams.tls.available = false;
    seams.echoEndpoints = {m_page.endpoint()};
    seams.iniFile = iniFile;
    seams.now = [this] { return QDateTime(QDate(2026, 3, 5), QTime(9, 0)).addSecs(m_clock); };
    seams.showMessage = [](QWidget*, const QString&) {};
    seams.desktop = true;
    seams.askRouter = false;  // nothing leaves loopback
    seams.dnsFirstRetryWait = dnsFirstRetryWait;
    auto window = std::make_unique<TfrmMain>(std::move(seams));
    window->show();
    window->watcher().Timer1->stop();
    if (!waitForCycleEnd(*window))
        return nullptr;
    return window;
}

QStringList TestDesktopNotifications::notificationsSince(qsizetype first)
{
    QStringList texts;
    const QList<RecordedNotification> all = m_server->notifications();
    for (qsizetype i = first; i < all.size(); ++i)
        texts.append(all.at(i).summary + u" | "_s + all.at(i).body);
    return texts;
}

void TestDesktopNotifications::oneNotificationForEachEvent_data()
{
    QTest::addColumn<QByteArray>("iniText");
    QTest::addColumn<bool>("notified");
    QTest::newRow("no key: on") << QByteArray() << true;
    QTest::newRow("Notify=1") << QByteArray("[Prog]\nNotify=1\n") << true;
    QTest::newRow("any other value: on") << QByteArray("[Prog]\nNotify=nein\n") << true;
    QTest::newRow("Notify=0: off") << QByteArray("[Prog]\nNotify=0\n") << false;
}

// The first answer, a change to an address with markup in it, a lost line and its return with
// another address, each cycle as the timer starts it, on a clock that the steps advance: the
// notifications name how long the address before held and how long the line was gone.
void TestDesktopNotifications::oneNotificationForEachEvent()
{
    QFETCH(QByteArray, iniText);
    QFETCH(bool, notified);
    const qsizetype before = m_server->notifications().size();
    m_page.setAnswer("203.0.113.7");
    const std::unique_ptr<TfrmMain> window = makeWindow(iniText);
    QVERIFY(window);
    // Long enough for a call that was made to cross the bus.
    QTest::qWait(300);
    QCOMPARE(notificationsSince(before), QStringList());

    const QString escaped = u"203.0.113.8 &lt;b&gt;&amp;&lt;/b&gt;"_s;
    const struct {
        qint64 later;  // seconds on the clock since the step before
        QByteArray answer;
        QStringList shown;  // what the server has been asked to show since the start, in order
    } steps[] = {
        {3 * 86400 + 4 * 3600 + 59,
         "203.0.113.8 <b>&</b>",
         {u"Neue WAN-Adresse | %1 (vorher 203.0.113.7, 3 Tage 4 Std.)"_s.arg(escaped)}},
        // An empty answer is accepted from no page: the line counts as lost, once.
        {3600, "", {u"Keine Internetverbindung | Keine Abfrageseite hat geantwortet. Zuletzt: %1"_s.arg(escaped)}},
        {5 * 60, "", {}},
        // Gone since the first cycle without an answer; the address before held since its change.
        {7 * 60,
         "203.0.113.9",
         {u"Internetverbindung wieder da | WAN-Adresse: 203.0.113.9, nach 12 Min."_s,
          u"Neue WAN-Adresse | 203.0.113.9 (vorher %1, 1 Std. 12 Min.)"_s.arg(escaped)}},
    };
    QStringList expected;
    for (const auto& step : steps) {
        m_clock += step.later;
        m_page.setAnswer(step.answer);
        QVERIFY(runCycle(*window));
        if (notified)
            expected += step.shown;
        QTRY_COMPARE(notificationsSince(before), expected);
    }
    QTest::qWait(300);
    QCOMPARE(notificationsSince(before), expected);
    if (!notified)
        return;

    const QList<RecordedNotification> calls = m_server->notifications().mid(before);
    for (const RecordedNotification& call : calls) {
        QCOMPARE(call.appName, u"Quorix"_s);
        QCOMPARE(call.icon, u"quorix"_s);
        QCOMPARE(call.hintTexts, (QStringList{u"desktop-entry"_s, u"quorix"_s}));
        // dunst offers actions: the default one brings the window.
        QCOMPARE(call.actions, (QStringList{u"default"_s, u"Fenster zeigen"_s}));
    }
    // Each later one replaces the first, also two in a row: they do not pile up.
    QCOMPARE(calls.at(0).replacesId, 0u);
    QVERIFY(calls.at(1).replacesId != 0);
    for (const RecordedNotification& call : calls.mid(2))
        QCOMPARE(call.replacesId, calls.at(1).replacesId);
}

// A DNS record whose provider fails again and again: one notification for the whole series of
// retries, naming the record and the provider's word, never its password.
void TestDesktopNotifications::failingDnsRecordNotifiedOnce()
{
    LoopbackHttpServer provider;
    provider.setReply("/nic/update", LoopbackHttpServer::Reply{.body = "dnserr"});
    const qsizetype before = m_server->notifications().size();
    m_page.setAnswer("203.0.113.7");
    const QByteArray ini = "[DNS-home]\nProtocol=dyndns2\nName=home.example.net\nURL=" + provider.url("/nic/update").toUtf8()
                         + "\nUsername=anna\nPassword=geheim\n";
    const std::unique_ptr<TfrmMain> window = makeWindow(ini, std::chrono::milliseconds(100));
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(provider.requestCount("/nic/update") >= 3, 10000);
    QTRY_COMPARE(notificationsSince(before), QStringList{u"DNS-Update fehlgeschlagen | home.example.net: dnserr"_s});
}

// The user clicks the notification in dunst: the hidden window comes back.
void TestDesktopNotifications::defaultActionShowsTheWindow()
{
    const qsizetype before = m_server->notifications().size();
    m_page.setAnswer("203.0.113.7");
    const std::unique_ptr<TfrmMain> window = makeWindow(QByteArray());
    QVERIFY(window);
    m_server->closeAll();
    m_page.setAnswer("203.0.113.9");
    QVERIFY(runCycle(*window));
    QTRY_COMPARE(notificationsSince(before).size(), 1);
    window->hide();

    // dunst acts on a popup it shows; it may still be drawing it when the first click comes.
    const auto clickBringsTheWindow = [&] {
        if (window->isVisible())
            return true;
        m_server->invokeDefaultAction();
        QTest::qWait(300);
        return window->isVisible();
    };
    QTRY_VERIFY_WITH_TIMEOUT(clickBringsTheWindow(), 10000);
}

QTEST_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
