/*
 * Starts the real main window on small INI files and checks what the first cycle leaves behind:
 * event log, timer and parsed settings. start() writes the file, shows a window whose echo
 * endpoints refuse the connection, and hands it back once that cycle has ended; report() and
 * databaseSettings() feed it the rows of their _data() functions. The last test builds its own
 * window, because a directory stands where the INI file belongs. All tests use the same path in
 * one temporary folder, so each first removes what the previous one left there.
 */
#include "CycleWait.h"
#include "EventLogEntries.h"

#include "core/watch/Watcher.h"
#include "gui/fMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Nothing listens on port 1: every query fails at once, so each start ends with the lost connection.
const QString kEchoEndpoint = u"127.0.0.1:1/echo"_s;
// The brackets keep the address's own colons apart from the port.
const QString kEchoEndpoint6 = u"[::1]:1/echo"_s;
const QString kOffline = u"E: Keine Internetverbindung."_s;
} // namespace

// The start-up sequence: settings read from the INI file and the report it writes.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void report_data();
    void report();
    void databaseSettings_data();
    void databaseSettings();
    void unreadableIniFileEndsTheSequence();

private:
    // Null when the file could not be written or the wait for the cycle failed. QVERIFY returns
    // without a value and so cannot be used in here; callers check the pointer instead.
    std::unique_ptr<TfrmMain> start(const QByteArray& ini, bool tls);

    QTemporaryDir m_dir;
};

std::unique_ptr<TfrmMain> TestStartup::start(const QByteArray& ini, bool tls)
{
    const QString path = m_dir.filePath(u"quorix.ini"_s);
    // Must come before the null check: with a null ini nothing is written, and a leftover file
    // would turn the row without a file into one that reads old settings.
    QFile::remove(path);
    // isNull() rather than isEmpty(): QByteArray() means no file, QByteArray("") an empty one. The
    // first two rows depend on the difference, with 15000 ms against 60000 ms.
    if (!ini.isNull()) {
        // The end of this block closes the file and so flushes it before the window reads the
        // path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            return nullptr;
        // Kept private, as a file with passwords should be: the report has no line about it.
        if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return nullptr;
    }
    MainWindowSeams seams;
    seams.askRouter = false;
    // Availability and version text are given here instead of taken from the machine, so the SSL
    // line and the choice between https and http follow from the row alone.
    seams.tls = {tls, u"OpenSSL 3.0.99 test"_s};
    seams.echoEndpoints = {kEchoEndpoint};
    seams.echoEndpoints6 = {kEchoEndpoint6};
    seams.iniFile = path;
    // The daily log and the history go to the test's own folder, not the working directory.
    seams.dailyLogFolder = m_dir.path();
    auto window = std::make_unique<TfrmMain>(std::move(seams));
    window->show();
    if (!waitForCycleEnd(*window))
        return nullptr;
    return window;
}

// Each row pairs an INI text with the whole event log in order, the timer's interval and the final
// URL list. The built-in endpoint comes last in that list, behind the URLs of the [Link] section.
void TestStartup::report_data()
{
    QTest::addColumn<QByteArray>("ini");  // null: no file
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QStringList>("urls");

    const QString https = u"https://"_s + kEchoEndpoint;
    const QString http = u"http://"_s + kEchoEndpoint;
    const QString ssl = u"SSL: OpenSSL 3.0.99 test"_s;

    QTest::newRow("no file, no TLS") << QByteArray() << false << QStringList{kOffline} << 15000 << QStringList{http};
    QTest::newRow("TLS, empty file") << QByteArray("") << true << QStringList{ssl, kOffline} << 60000
                                     << QStringList{https};
    // The log runs Run, MQTT, Telegram, DB although the file has them the other way round.
    // Intervall counts seconds, and 5 is raised to 10, hence 10000 ms. The empty B= adds no URL,
    // so two own pages and the built-in one remain.
    QTest::newRow("every channel, sections in reverse order")
        << QByteArray("[DB]\nProtocol=postgresql-9\nHostName=db1\nPort=5432\nDatabase=wan\nUser=u\nPassword=pw\n"
                      "ExecSQL=UPDATE wan SET ip=$IP$\n"
                      "[Telegram]\nToken=123:abc\nChatID=42\n"
                      "[MQTT]\nHost=broker.local\nPort=1883\nTopic=wan/ip\nUsername=u\nPassword=secret\n"
                      "[Run]\nCmd=/usr/bin/logger\nParam=-t quorix $IP$\n"
                      "[Link]\nA=http://127.0.0.1:1/a\nB=\nC=http://127.0.0.1:1/c\n"
                      "[Prog]\nIntervall=5\n")
        << true
        << QStringList{ssl, u"Run: /usr/bin/logger -t quorix $IP$"_s, u"MQTT: broker.local:1883:wan/ip"_s,
                       u"Telegram: aktiv."_s, u"DB: postgresql-9:db1:5432:wan"_s, kOffline}
        << 10000 << QStringList{u"http://127.0.0.1:1/a"_s, u"http://127.0.0.1:1/c"_s, https};
    // Command and parameter are joined with a blank even if the parameter is empty: "logger" + " "
    // + "".
    QTest::newRow("Run without Param ends with a blank")
        << QByteArray("[Run]\nCmd=logger\n") << false << QStringList{u"Run: logger "_s, kOffline} << 60000
        << QStringList{http};
    QTest::newRow("Run section of comments only")
        << QByteArray("[Run]\n;Cmd=logger\n") << false << QStringList{kOffline} << 60000 << QStringList{http};
    QTest::newRow("MQTT without port") << QByteArray("[MQTT]\nHost=broker.local\nTopic=wan/ip\n") << false
                                       << QStringList{kOffline} << 60000 << QStringList{http};
    // Token and chat ID are both present; the missing TLS alone keeps the "Telegram: aktiv." line
    // out.
    QTest::newRow("Telegram without TLS") << QByteArray("[Telegram]\nToken=123:abc\nChatID=42\n") << false
                                          << QStringList{kOffline} << 60000 << QStringList{http};
    // Without a server the line has just protocol and database, where the PostgreSQL row also
    // shows host and port.
    QTest::newRow("sqlite-3 with an INSERT")
        << QByteArray("[DB]\nProtocol=sqlite-3\nDatabase=/var/lib/wan.db\nExecSQL=INSERT INTO wan VALUES($IP$)\n")
        << false << QStringList{u"DB: sqlite-3:/var/lib/wan.db"_s, kOffline} << 60000 << QStringList{http};
    QTest::newRow("DELETE is no accepted statement")
        << QByteArray("[DB]\nProtocol=sqlite-3\nDatabase=/var/lib/wan.db\nExecSQL=DELETE FROM wan\n") << false
        << QStringList{kOffline} << 60000 << QStringList{http};
    // The family's line comes where the [Link] section is read: before Run, whatever the file's order.
    QTest::newRow("IPv6 watched: the IPv6 pages, after the own ones")
        << QByteArray("[Run]\nCmd=logger\n[Link]\nURL=http://127.0.0.1:1/a\nIPVersion=6\n") << true
        << QStringList{ssl, u"Link: IPv6"_s, u"Run: logger "_s, kOffline} << 60000
        << QStringList{u"http://127.0.0.1:1/a"_s, u"https://"_s + kEchoEndpoint6};
    QTest::newRow("IPv4 named: no line") << QByteArray("[Link]\nIPVersion=4\n") << false << QStringList{kOffline}
                                         << 60000 << QStringList{http};
    // 99999 s is cut to 3600 s, which makes 3600000 ms.
    QTest::newRow("interval above the range")
        << QByteArray("[Prog]\nIntervall=99999\n") << false << QStringList{kOffline} << 3600000 << QStringList{http};
}

void TestStartup::report()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, tls);
    QFETCH(QStringList, log);
    QFETCH(int, intervalMs);
    QFETCH(QStringList, urls);

    auto window = start(ini, tls);
    QVERIFY(window);
    QCOMPARE(eventLogEntries(*window), log);
    QCOMPARE(window->watcher().Timer1->interval(), intervalMs);
    QVERIFY(window->watcher().Timer1->isActive());
    QCOMPARE(window->watcher().settings().slUrls, urls);
    // These are pieces of the MQTT password, the database password and the bot token used in the
    // rows; none may turn up in the log.
    for (const QString& line : eventLogEntries(*window))
        QVERIFY2(!line.contains(u"secret"_s) && !line.contains(u"pw"_s) && !line.contains(u"abc"_s), qPrintable(line));
}

// An empty protocol stands for a database channel that is off. Host and statement are still
// expected as read in those rows, so the protocol is the field to test for "off".
void TestStartup::databaseSettings_data()
{
    QTest::addColumn<QByteArray>("db");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("statement");

    // The name is matched without regard to case and stored in the list's spelling. Outer blanks
    // go, and "$IP$" loses its double quotes at both places, while the single quotes around the
    // third one stay.
    QTest::newRow("protocol written as the list writes it")
        << QByteArray("Protocol=SQLITE-3\nDatabase=wan.db\nExecSQL=  update wan set ip=\"$IP$\", b=\"$IP$\", c='$IP$'  \n")
        << u"sqlite-3"_s << QString() << u"update wan set ip=$IP$, b=$IP$, c='$IP$'"_s;
    // HostName and ExecSQL are in the file, yet both are expected empty: after an unlisted
    // protocol the rest is not taken over.
    QTest::newRow("unlisted protocol kept alone")
        << QByteArray("Protocol=sqlite\nHostName=h\nDatabase=wan.db\nExecSQL=UPDATE wan SET ip=$IP$\n")
        << u"sqlite"_s << QString() << QString();
    QTest::newRow("server protocol without host is off")
        << QByteArray("Protocol=postgresql-9\nDatabase=wan\nExecSQL=UPDATE wan SET ip=$IP$\n") << QString()
        << QString() << u"UPDATE wan SET ip=$IP$"_s;
    QTest::newRow("no database is off")
        << QByteArray("Protocol=sqlite-3\nExecSQL=UPDATE wan SET ip=$IP$\n") << QString() << QString()
        << u"UPDATE wan SET ip=$IP$"_s;
    QTest::newRow("UPDATE without a blank is off")
        << QByteArray("Protocol=MariaDB-10\nHostName=db\nDatabase=wan\nExecSQL=UPDATE\n") << QString() << u"db"_s
        << u"UPDATE"_s;
}

void TestStartup::databaseSettings()
{
    QFETCH(QByteArray, db);
    QFETCH(QString, protocol);
    QFETCH(QString, host);
    QFETCH(QString, statement);

    auto window = start("[DB]\n" + db, false);
    QVERIFY(window);
    QCOMPARE(window->watcher().settings().DB.protocol, protocol);
    QCOMPARE(window->watcher().settings().DB.hostName, host);
    QCOMPARE(window->watcher().settings().sExecSql, statement);
    // The list of known protocols does not depend on the INI text; adding one means raising this
    // number.
    QCOMPARE(window->watcher().settings().slProtocols.size(), 11);
}

void TestStartup::unreadableIniFileEndsTheSequence()
{
    // A directory where the INI file should be exists but cannot be read.
    const QString path = m_dir.filePath(u"quorix.ini"_s);
    // An INI file left by an earlier row would make mkdir() fail.
    QFile::remove(path);
    QVERIFY(QDir().mkdir(path));
    MainWindowSeams seams;
    seams.askRouter = false;
    seams.tls = {true, u"OpenSSL 3.0.99 test"_s};
    seams.echoEndpoints = {kEchoEndpoint};
    seams.iniFile = path;
    TfrmMain window(std::move(seams));
    window.show();
    QVERIFY(waitForCycleEnd(window));

    const QStringList log = eventLogEntries(window);
    // A sequence that went on would add the offline line as a third entry.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0), u"SSL: OpenSSL 3.0.99 test"_s);
    // Only the prefix and the path are compared, as the wording of the system's error differs
    // between platforms.
    QVERIFY2(log.at(1).startsWith(u"E: "_s) && log.at(1).contains(path), qPrintable(log.at(1)));
    // The endpoints were not appended and no query ran; the timer goes on.
    QVERIFY(window.watcher().settings().slUrls.isEmpty());
    QVERIFY(window.watcher().Timer1->isActive());
    // Frees the path again. rmdir() refuses a directory with content, so this also shows that
    // nothing was written into it.
    QVERIFY(QDir().rmdir(path));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
