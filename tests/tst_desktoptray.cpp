#include "EchoPage.h"
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "TrayHost.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString kCaption = u"WWW IP loggen"_s;

// The built executable on the test's X server, with the test's session bus or none, its settings
// and daily logs in folders of the test's own. Nothing it asks leaves the machine: every query but
// those to 127.0.0.1 goes to a closed loopback port.
class DesktopRun {
public:
    DesktopRun(const QString& display, const QString& busAddress)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(QString::fromLatin1(name));
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            environment.insert(QString::fromLatin1(name), u"http://127.0.0.1:1"_s);
        environment.insert(u"no_proxy"_s, u"127.0.0.1"_s);
        environment.insert(u"DISPLAY"_s, display);
        if (!busAddress.isEmpty())
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
        QFile::setPermissions(m_runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtimeDir.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, m_userDir.filePath(u"config"_s));
        environment.insert(u"XDG_STATE_HOME"_s, m_userDir.filePath(u"state"_s));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_userDir.path());
    }
    ~DesktopRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }
    // Starts the executable on an INI file with this text.
    bool start(const QByteArray& iniText, const QStringList& options)
    {
        QFile ini(iniFile());
        if (!ini.open(QIODevice::WriteOnly) || ini.write(iniText) != iniText.size())
            return false;
        ini.close();
        m_process.start(QStringLiteral(QUORIX_EXECUTABLE), options + QStringList{u"--config"_s, iniFile()});
        return m_process.waitForStarted(10000);
    }
    // One more start in the same session: same user, same runtime folder.
    std::unique_ptr<QProcess> startAnother(const QString& iniFile, const QStringList& options)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_process.processEnvironment());
        process->setWorkingDirectory(m_userDir.path());
        process->start(QStringLiteral(QUORIX_EXECUTABLE), options + QStringList{u"--config"_s, iniFile});
        return process;
    }
    QString iniFile() const { return m_userDir.filePath(u"quorix.ini"_s); }
    QString autostartFile() const { return m_userDir.filePath(u"config/autostart/quorix.desktop"_s); }
    QProcess& process() { return m_process; }
    QString standardError() { return QString::fromUtf8(m_stderr += m_process.readAllStandardError()); }

private:
    QTemporaryDir m_runtimeDir;
    QTemporaryDir m_userDir;
    QProcess m_process;
    QByteArray m_stderr;
};

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    // Without a locale (a minimal system) xwininfo cannot show a caption with "©" and says it has
    // no name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LANG"_s, u"C.UTF-8"_s);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The main window is on the screen.
bool mainWindowViewable(const QString& display)
{
    for (const QString& line : runTool(u"xwininfo"_s, {u"-display"_s, display, u"-root"_s, u"-children"_s}).split(u'\n')) {
        if (line.contains(kCaption)) {
            const QString id = line.trimmed().section(u' ', 0, 0);
            return runTool(u"xwininfo"_s, {u"-display"_s, display, u"-id"_s, id}).contains(u"Map State: IsViewable"_s);
        }
    }
    return false;
}
} // namespace

// The program's icon in the desktop's tray, as the user meets it: started hidden with --tray, the
// tooltip, the German menu and what its entries do, and a start where there is no tray or no bus.
class TestDesktopTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void statusNotifierItemAndItsMenu();
    void iconEmbeddedInAnXEmbedTray();
    void secondStartOnTheSameIniShowsTheFirst();
    void trayStartWithoutTrayShowsTheWindow_data();
    void trayStartWithoutTrayShowsTheWindow();

private:
    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<PrivateSessionBus> m_bus;
};

void TestDesktopTray::initTestCase()
{
    try {
        m_display = std::make_unique<XvfbDisplay>();
        m_bus = std::make_unique<PrivateSessionBus>(m_display->name());
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
}

void TestDesktopTray::statusNotifierItemAndItsMenu()
{
    std::unique_ptr<NotificationServer> notifications;
    std::unique_ptr<TrayHost> tray;
    try {
        notifications = std::make_unique<NotificationServer>(m_display->name(), m_bus->address());
        tray = std::make_unique<TrayHost>(TrayHost::Kind::StatusNotifier, m_display->name(), m_bus->address());
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), m_bus->address());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {u"--tray"_s}));

    // Hidden, the start-up sequence has run all the same: the first query is done.
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(!(item = tray->registeredItem()).isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount(), 1, 20000);
    QTRY_VERIFY(tray->itemProperty(item, u"ToolTip"_s).contains(u"203.0.113.7\\nLetzte Abfrage: "_s));
    QVERIFY(tray->itemProperty(item, u"ToolTip"_s).contains(u"\\nSeit: "_s));
    QVERIFY(!mainWindowViewable(m_display->name()));
    QCOMPARE(tray->menuEntries(item),
             (QStringList{u"Jetzt abfragen"_s, u"Adresse kopieren"_s, u"Fenster zeigen"_s, u"-"_s,
                          u"Benachrichtigungen [x]"_s, u"Beim Anmelden starten [ ]"_s, u"-"_s, u"Beenden"_s}));

    // Started at login as this start was: hidden, on the same INI file.
    QVERIFY(tray->clickMenuEntry(item, u"Beim Anmelden starten"_s));
    QTRY_VERIFY(QFile::exists(run.autostartFile()));
    QFile entry(run.autostartFile());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("\nExec=" + QByteArray(QUORIX_EXECUTABLE) + " --tray --config "
                                     + run.iniFile().toUtf8() + '\n'));
    QProcess validate;
    validate.start(u"desktop-file-validate"_s, {run.autostartFile()});
    QVERIFY(validate.waitForFinished(10000));
    QCOMPARE(validate.exitCode(), 0);
    QCOMPARE(validate.readAll(), QByteArray());
    QTRY_VERIFY(tray->menuEntries(item).contains(u"Beim Anmelden starten [x]"_s));
    QVERIFY(tray->clickMenuEntry(item, u"Beim Anmelden starten"_s));
    QTRY_VERIFY(!QFile::exists(run.autostartFile()));

    // A query at once from the menu: the change reaches the tooltip and the notification server.
    page.setAnswer("203.0.113.8");
    QVERIFY(tray->clickMenuEntry(item, u"Jetzt abfragen"_s));
    QTRY_COMPARE(page.requestCount(), 2);
    QTRY_VERIFY(tray->itemProperty(item, u"ToolTip"_s).contains(u"'203.0.113.8\\nLetzte Abfrage: "_s));
    QTRY_COMPARE(notifications->notifications().size(), 1);
    QCOMPARE(notifications->notifications().constFirst().summary, u"Neue WAN-Adresse"_s);
    QCOMPARE(notifications->notifications().constFirst().body, u"203.0.113.8 (vorher 203.0.113.7)"_s);

    // No connection: the icon turns grey (another picture) and the tooltip says since when.
    const QString onlinePicture = tray->itemProperty(item, u"IconPixmap"_s);
    page.setAnswer("");
    QVERIFY(tray->clickMenuEntry(item, u"Jetzt abfragen"_s));
    QTRY_VERIFY(tray->itemProperty(item, u"ToolTip"_s).contains(u"'Keine Internetverbindung seit "_s));
    QVERIFY(tray->itemProperty(item, u"IconPixmap"_s) != onlinePicture);

    QVERIFY(tray->clickMenuEntry(item, u"Fenster zeigen"_s));
    QTRY_VERIFY(mainWindowViewable(m_display->name()));

    QVERIFY(tray->clickMenuEntry(item, u"Beenden"_s));
    QVERIFY(run.process().waitForFinished(10000));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
    QCOMPARE(run.standardError(), QString());
}

// trayer embeds the icon's window in its panel; a left click on it shows the hidden window.
void TestDesktopTray::iconEmbeddedInAnXEmbedTray()
{
    std::unique_ptr<TrayHost> tray;
    try {
        tray = std::make_unique<TrayHost>(TrayHost::Kind::XEmbed, m_display->name(), m_bus->address());
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), m_bus->address());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {u"--tray"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount(), 1, 20000);

    // The icon's window, one level below the window of trayer's panel.
    QString iconLine;
    const auto findIcon = [&] {
        const QStringList tree = runTool(u"xwininfo"_s, {u"-display"_s, m_display->name(), u"-root"_s, u"-tree"_s})
                                     .split(u'\n');
        bool inPanel = false;
        for (const QString& line : tree) {
            if (line.contains(u"(\"panel\" \"trayer\")"_s))
                inPanel = true;
            else if (inPanel && line.contains(u"(\"quorix\" \"Quorix\")"_s))
                iconLine = line.trimmed();
            else if (inPanel && line.startsWith(u"     0x"_s))
                inPanel = false;  // the next top-level window
        }
        return !iconLine.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(findIcon(), 20000);
    QVERIFY(!mainWindowViewable(m_display->name()));

    const QString geometry = runTool(u"xwininfo"_s, {u"-display"_s, m_display->name(), u"-id"_s,
                                                     iconLine.section(u' ', 0, 0)});
    const int x = geometry.section(u"Absolute upper-left X:"_s, 1).trimmed().section(u'\n', 0, 0).toInt();
    const int y = geometry.section(u"Absolute upper-left Y:"_s, 1).trimmed().section(u'\n', 0, 0).toInt();
    qputenv("DISPLAY", m_display->name().toLocal8Bit());  // for xdotool
    runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(x + 5), QString::number(y + 5), u"click"_s, u"1"_s});
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(m_display->name()), 10000);
    QCOMPARE(run.standardError(), QString());
}

// The autostart entry and the menu entry on one INI file: the second start brings the first one's
// window and ends with status 0, without a query of its own; a watcher of another file runs beside.
void TestDesktopTray::secondStartOnTheSameIniShowsTheFirst()
{
    std::unique_ptr<TrayHost> tray;
    try {
        tray = std::make_unique<TrayHost>(TrayHost::Kind::XEmbed, m_display->name(), m_bus->address());
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), m_bus->address());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {u"--tray"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount(), 1, 20000);
    QVERIFY(!mainWindowViewable(m_display->name()));

    // Reached by another path, the INI file is the same.
    const QString samePath = QFileInfo(run.iniFile()).absolutePath() + u"/./quorix.ini"_s;
    const std::unique_ptr<QProcess> second = run.startAnother(samePath, {});
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(QString::fromUtf8(second->readAllStandardError()),
             u"quorix: a watcher of %1 runs already; its window is shown\n"_s.arg(run.iniFile()));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(m_display->name()), 10000);
    QCOMPARE(page.requestCount(), 1);

    EchoPage otherPage("203.0.113.7");
    const QString otherIni = QFileInfo(run.iniFile()).absolutePath() + u"/other.ini"_s;
    QFile other(otherIni);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("[Link]\nURL=" + otherPage.url().toUtf8() + '\n');
    other.close();
    const std::unique_ptr<QProcess> beside = run.startAnother(otherIni, {u"--tray"_s});
    QTRY_COMPARE_WITH_TIMEOUT(otherPage.requestCount(), 1, 20000);
    QCOMPARE(beside->state(), QProcess::Running);
    // Hidden in the tray, SIGTERM still ends it as closing the window does.
    beside->terminate();
    QVERIFY(beside->waitForFinished(10000));
    QCOMPARE(beside->exitStatus(), QProcess::NormalExit);
    QCOMPARE(beside->exitCode(), 0);
}

void TestDesktopTray::trayStartWithoutTrayShowsTheWindow_data()
{
    QTest::addColumn<bool>("withBus");
    QTest::newRow("a session bus, no tray") << true;
    // Nor does it start a bus of its own: nothing is said on standard error about one.
    QTest::newRow("no session bus") << false;
}

// Without a tray --tray would hide the window for good: it is shown, and nothing is said about it.
void TestDesktopTray::trayStartWithoutTrayShowsTheWindow()
{
    QFETCH(bool, withBus);
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), withBus ? m_bus->address() : QString());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {u"--tray"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(m_display->name()), 20000);
    QTRY_COMPARE(page.requestCount(), 1);
    QTest::qWait(500);
    QCOMPARE(run.standardError(), QString());
}

QTEST_MAIN(TestDesktopTray)
#include "tst_desktoptray.moc"
