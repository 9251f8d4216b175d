#include "EchoPage.h"
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "TestFiles.h"
#include "TrayHost.h"
#include "WindowManager.h"
#include "X11Tools.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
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
    // Starts the executable on an INI file with this text; the LAN's router is not asked.
    bool start(const QByteArray& iniText, const QStringList& options)
    {
        if (!writeFile(iniFile(), withoutRouter(iniText)))
            return false;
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

// A top-level window of the program by the start of its caption (inside its frame where a window
// manager runs); empty while there is none.
QString windowId(const QString& display, const QString& caption)
{
    for (const QString& line : runTool(u"xwininfo"_s, {u"-display"_s, display, u"-root"_s, u"-tree"_s}).split(u'\n')) {
        if (line.contains(u" \""_s + caption) && line.contains(u"(\"quorix\" \"Quorix\")"_s))
            return line.trimmed().section(u' ', 0, 0);
    }
    return QString();
}

// The window is on the screen.
bool windowViewable(const QString& display, const QString& caption)
{
    const QString id = windowId(display, caption);
    return !id.isEmpty()
           && runTool(u"xwininfo"_s, {u"-display"_s, display, u"-id"_s, id}).contains(u"Map State: IsViewable"_s);
}

bool mainWindowViewable(const QString& display)
{
    return windowViewable(display, kCaption);
}

// The window manager lists the main window among its windows (wmctrl -l): shown or minimised,
// not hidden.
bool mainWindowManaged()
{
    return runTool(u"wmctrl"_s, {u"-l"_s}).contains(kCaption);
}

// The upper left corner of the icon's window that trayer embeds, one level or more below its panel's
// window; null while there is none.
QPoint xembedIconPosition(const QString& display)
{
    qsizetype panelDepth = -1;
    QString icon;
    for (const QString& line : runTool(u"xwininfo"_s, {u"-display"_s, display, u"-root"_s, u"-tree"_s}).split(u'\n')) {
        const qsizetype depth = line.indexOf(u"0x"_s);
        if (depth < 0)
            continue;
        if (line.contains(u"(\"panel\" \"trayer\")"_s))
            panelDepth = depth;
        else if (panelDepth >= 0 && depth <= panelDepth)
            panelDepth = -1;  // past the panel's windows
        else if (panelDepth >= 0 && line.contains(u"(\"quorix\" \"Quorix\")"_s))
            icon = line.trimmed().section(u' ', 0, 0);
    }
    if (icon.isEmpty())
        return QPoint();
    const QString geometry = runTool(u"xwininfo"_s, {u"-display"_s, display, u"-id"_s, icon});
    return QPoint(geometry.section(u"Absolute upper-left X:"_s, 1).trimmed().section(u'\n', 0, 0).toInt(),
                  geometry.section(u"Absolute upper-left Y:"_s, 1).trimmed().section(u'\n', 0, 0).toInt());
}

void clickAt(const QPoint& position, const QString& button)
{
    runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(position.x() + 5), QString::number(position.y() + 5),
                           u"click"_s, button});
}

// A popup menu of the program is on the screen: a top-level window of its own that no window
// manager handles (override-redirect), and no tooltip.
bool popupMenuShown(const QString& display)
{
    for (const QString& line : runTool(u"xwininfo"_s, {u"-display"_s, display, u"-root"_s, u"-children"_s}).split(u'\n')) {
        if (!line.contains(u"(\"quorix\" \"Quorix\")"_s))
            continue;
        const QString window = line.trimmed().section(u' ', 0, 0);
        const QString state = runTool(u"xwininfo"_s, {u"-display"_s, display, u"-id"_s, window});
        if (state.contains(u"Map State: IsViewable"_s) && state.contains(u"Override Redirect State: yes"_s)
            && !runTool(u"xprop"_s, {u"-display"_s, display, u"-id"_s, window, u"_NET_WM_WINDOW_TYPE"_s})
                    .contains(u"TOOLTIP"_s))
            return true;
    }
    return false;
}

// Empty when the process ends by itself within 10 s with status 0, else how it ended.
QString exitProblem(QProcess& process)
{
    if (!process.waitForFinished(10000))
        return u"still running"_s;
    if (process.exitStatus() != QProcess::NormalExit)
        return u"crashed"_s;
    return process.exitCode() == 0 ? QString() : u"status %1"_s.arg(process.exitCode());
}
} // namespace

// The program's icon in the desktop's tray, as the user meets it: started hidden with --tray, the
// tooltip, the German menu and what its entries do, the window minimised into the tray and brought
// back, the help window closed while the main window hides there, and a start where there is no
// tray or no bus.
class TestDesktopTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void statusNotifierItemAndItsMenu();
    void iconEmbeddedInAnXEmbedTray();
    void minimisingHidesTheWindowInTheTray();
    void closingHelpWhileHiddenInTheTrayKeepsRunning();
    void secondStartOnTheSameIniShowsTheFirst();
    void trayStartWithoutTrayShowsTheWindow_data();
    void trayStartWithoutTrayShowsTheWindow();

private:
    enum class DesktopPart { WindowManager, Notifications, StatusNotifierTray, XEmbedTray };
    // Starts these parts of a desktop session on the test's display and bus, in this order, for
    // the running test alone; gives the reason when one does not start.
    QString startDesktop(std::initializer_list<DesktopPart> parts);

    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<WindowManager> m_windowManager;
    std::unique_ptr<NotificationServer> m_notifications;
    std::unique_ptr<TrayHost> m_tray;
};

void TestDesktopTray::initTestCase()
{
    try {
        m_display = std::make_unique<XvfbDisplay>();
        m_bus = std::make_unique<PrivateSessionBus>(m_display->name());
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
    // For the X tools that take no -display option (xdotool, wmctrl).
    qputenv("DISPLAY", m_display->name().toLocal8Bit());
}

// The tray goes before the window manager, as a session ends.
void TestDesktopTray::cleanup()
{
    m_tray.reset();
    m_notifications.reset();
    m_windowManager.reset();
}

QString TestDesktopTray::startDesktop(std::initializer_list<DesktopPart> parts)
{
    try {
        for (const DesktopPart part : parts) {
            switch (part) {
            case DesktopPart::WindowManager:
                m_windowManager = std::make_unique<WindowManager>(m_display->name());
                break;
            case DesktopPart::Notifications:
                m_notifications = std::make_unique<NotificationServer>(m_display->name(), m_bus->address());
                break;
            case DesktopPart::StatusNotifierTray:
                m_tray = std::make_unique<TrayHost>(TrayHost::Kind::StatusNotifier, m_display->name(), m_bus->address());
                break;
            case DesktopPart::XEmbedTray:
                m_tray = std::make_unique<TrayHost>(TrayHost::Kind::XEmbed, m_display->name(), m_bus->address());
                break;
            }
        }
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

void TestDesktopTray::statusNotifierItemAndItsMenu()
{
    const QString failed = startDesktop({DesktopPart::Notifications, DesktopPart::StatusNotifierTray});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), m_bus->address());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {u"--tray"_s}));

    // Hidden, the start-up sequence has run all the same: the first query is done.
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(!(item = m_tray->registeredItem()).isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount(), 1, 20000);
    QTRY_VERIFY(m_tray->itemProperty(item, u"ToolTip"_s).contains(u"203.0.113.7\\nLetzte Abfrage: "_s));
    QVERIFY(m_tray->itemProperty(item, u"ToolTip"_s).contains(u"\\nSeit: "_s));
    QVERIFY(!mainWindowViewable(m_display->name()));
    QCOMPARE(m_tray->menuEntries(item),
             (QStringList{u"Jetzt abfragen"_s, u"Adresse kopieren"_s, u"Fenster zeigen"_s, u"Verlauf\u2026"_s,
                          u"-"_s, u"Benachrichtigungen [x]"_s, u"Beim Anmelden starten [ ]"_s, u"-"_s, u"Beenden"_s}));

    // Started at login as this start was: hidden, on the same INI file.
    QVERIFY(m_tray->clickMenuEntry(item, u"Beim Anmelden starten"_s));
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
    QTRY_VERIFY(m_tray->menuEntries(item).contains(u"Beim Anmelden starten [x]"_s));
    QVERIFY(m_tray->clickMenuEntry(item, u"Beim Anmelden starten"_s));
    QTRY_VERIFY(!QFile::exists(run.autostartFile()));

    // A query at once from the menu: the change reaches the tooltip and the notification server.
    // The page tells more than the address; the address is its first line.
    page.setAnswer("203.0.113.8\nStandort: Berlin");
    QVERIFY(m_tray->clickMenuEntry(item, u"Jetzt abfragen"_s));
    QTRY_COMPARE(page.requestCount(), 2);
    QTRY_VERIFY(m_tray->itemProperty(item, u"ToolTip"_s).contains(u"'203.0.113.8\\nLetzte Abfrage: "_s));
    QTRY_COMPARE(m_notifications->notifications().size(), 1);
    QCOMPARE(m_notifications->notifications().constFirst().summary, u"Neue WAN-Adresse"_s);
    // On the real clock the address before held for moments, or for minutes on a slow machine.
    const QString body = m_notifications->notifications().constFirst().body;
    QVERIFY2(QRegularExpression(u"^203\\.0\\.113\\.8 \\(vorher 203\\.0\\.113\\.7, (unter 1|\\d+) Min\\.\\)$"_s)
                 .match(body)
                 .hasMatch(),
             qPrintable(body));

    // The address goes onto the desktop's clipboard, which the running program holds.
    QVERIFY(m_tray->clickMenuEntry(item, u"Adresse kopieren"_s));
    QTRY_COMPARE(runTool(u"xclip"_s, {u"-display"_s, m_display->name(), u"-o"_s, u"-selection"_s, u"clipboard"_s}),
                 u"203.0.113.8"_s);

    // No connection: the icon turns grey (another picture) and the tooltip says since when.
    const QString onlinePicture = m_tray->itemProperty(item, u"IconPixmap"_s);
    page.setAnswer("");
    QVERIFY(m_tray->clickMenuEntry(item, u"Jetzt abfragen"_s));
    QTRY_VERIFY(m_tray->itemProperty(item, u"ToolTip"_s).contains(u"'Keine Internetverbindung seit "_s));
    QVERIFY(m_tray->itemProperty(item, u"IconPixmap"_s) != onlinePicture);

    QVERIFY(m_tray->clickMenuEntry(item, u"Fenster zeigen"_s));
    QTRY_VERIFY(mainWindowViewable(m_display->name()));

    QVERIFY(m_tray->clickMenuEntry(item, u"Verlauf\u2026"_s));
    QTRY_VERIFY(windowViewable(m_display->name(), u"Quorix - Verlauf"_s));

    QVERIFY(m_tray->clickMenuEntry(item, u"Beenden"_s));
    QCOMPARE(exitProblem(run.process()), QString());
    QCOMPARE(run.standardError(), QString());
}

// trayer embeds the icon's window in its panel: a left click on it shows the hidden window, a
// right click opens the menu, whose entries act.
void TestDesktopTray::iconEmbeddedInAnXEmbedTray()
{
    const QString failed = startDesktop({DesktopPart::XEmbedTray});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), m_bus->address());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {u"--tray"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount(), 1, 20000);

    QPoint icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = xembedIconPosition(m_display->name())).isNull(), 20000);
    QVERIFY(!mainWindowViewable(m_display->name()));
    clickAt(icon, u"1"_s);
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(m_display->name()), 10000);

    // The menu is a window of its own on the screen. Its texts are drawn, not told to the X server:
    // its last entry, "Beenden", chosen by the keyboard, ends the program.
    QVERIFY(!popupMenuShown(m_display->name()));
    clickAt(icon, u"3"_s);
    QTRY_VERIFY_WITH_TIMEOUT(popupMenuShown(m_display->name()), 10000);
    runTool(u"xdotool"_s, {u"key"_s, u"Up"_s, u"Return"_s});
    QCOMPARE(exitProblem(run.process()), QString());
    QCOMPARE(run.standardError(), QString());
}

// Under a window manager, as on a desktop: the minimised window leaves the screen and the window
// manager's list (hidden, not an icon of its own), and a left click on the tray's icon brings it back.
void TestDesktopTray::minimisingHidesTheWindowInTheTray()
{
    const QString failed = startDesktop({DesktopPart::WindowManager, DesktopPart::XEmbedTray});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), m_bus->address());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {}));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(m_display->name()), 20000);
    QTRY_VERIFY(mainWindowManaged());
    QPoint icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = xembedIconPosition(m_display->name())).isNull(), 20000);

    runTool(u"xdotool"_s, {u"windowminimize"_s, windowId(m_display->name(), kCaption)});
    QTRY_VERIFY_WITH_TIMEOUT(!mainWindowManaged(), 10000);
    QVERIFY(!mainWindowViewable(m_display->name()));

    clickAt(icon, u"1"_s);
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(m_display->name()), 10000);
    QVERIFY(mainWindowManaged());
    QCOMPARE(run.standardError(), QString());
}

// The help window is the last window on the screen while the main window hides in the tray: closing
// it (as the window manager's close button does) leaves the program running; "Beenden" ends it.
void TestDesktopTray::closingHelpWhileHiddenInTheTrayKeepsRunning()
{
    const QString failed = startDesktop({DesktopPart::WindowManager, DesktopPart::StatusNotifierTray});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QString help = u"Quorix - Hilfe"_s;
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), m_bus->address());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {}));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(m_display->name()), 20000);
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(!(item = m_tray->registeredItem()).isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount(), 1, 20000);
    // The first cycle has ended: a query asked for while one runs would be left out.
    QTRY_VERIFY(m_tray->itemProperty(item, u"ToolTip"_s).contains(u"Letzte Abfrage: "_s));

    const QString mainWindow = windowId(m_display->name(), kCaption);
    runTool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, mainWindow});
    runTool(u"xdotool"_s, {u"key"_s, u"F1"_s});
    QTRY_VERIFY_WITH_TIMEOUT(windowViewable(m_display->name(), help), 20000);
    runTool(u"xdotool"_s, {u"windowminimize"_s, mainWindow});
    QTRY_VERIFY_WITH_TIMEOUT(!mainWindowManaged(), 10000);
    QVERIFY(windowViewable(m_display->name(), help));

    runTool(u"wmctrl"_s, {u"-c"_s, help});
    QTRY_VERIFY_WITH_TIMEOUT(!windowViewable(m_display->name(), help), 10000);
    // Still there: the tray's menu answers and its query goes out.
    QVERIFY(m_tray->clickMenuEntry(item, u"Jetzt abfragen"_s));
    QTRY_COMPARE(page.requestCount(), 2);
    QCOMPARE(run.process().state(), QProcess::Running);
    QCOMPARE(m_tray->registeredItem(), item);

    QVERIFY(m_tray->clickMenuEntry(item, u"Beenden"_s));
    QCOMPARE(exitProblem(run.process()), QString());
    QCOMPARE(run.standardError(), QString());
}

// The autostart entry and the menu entry on one INI file: the second start brings the first one's
// window and ends with status 0, without a query of its own; a watcher of another file runs beside.
void TestDesktopTray::secondStartOnTheSameIniShowsTheFirst()
{
    const QString failed = startDesktop({DesktopPart::XEmbedTray});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    EchoPage page("203.0.113.7");
    DesktopRun run(m_display->name(), m_bus->address());
    QVERIFY(run.start("[Link]\nURL=" + page.url().toUtf8() + '\n', {u"--tray"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount(), 1, 20000);
    QVERIFY(!mainWindowViewable(m_display->name()));

    // Reached by another path, the INI file is the same.
    const QString samePath = QFileInfo(run.iniFile()).absolutePath() + u"/./quorix.ini"_s;
    const std::unique_ptr<QProcess> second = run.startAnother(samePath, {});
    QCOMPARE(exitProblem(*second), QString());
    QCOMPARE(QString::fromUtf8(second->readAllStandardError()),
             u"quorix: a watcher of %1 runs already; its window is shown\n"_s.arg(run.iniFile()));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(m_display->name()), 10000);
    QCOMPARE(page.requestCount(), 1);

    EchoPage otherPage("203.0.113.7");
    const QString otherIni = QFileInfo(run.iniFile()).absolutePath() + u"/other.ini"_s;
    QVERIFY(writeFile(otherIni, withoutRouter("[Link]\nURL=" + otherPage.url().toUtf8() + '\n')));
    const std::unique_ptr<QProcess> beside = run.startAnother(otherIni, {u"--tray"_s});
    QTRY_COMPARE_WITH_TIMEOUT(otherPage.requestCount(), 1, 20000);
    QCOMPARE(beside->state(), QProcess::Running);
    // Hidden in the tray, SIGTERM still ends it as closing the window does.
    beside->terminate();
    QCOMPARE(exitProblem(*beside), QString());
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
