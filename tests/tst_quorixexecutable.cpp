#include "CallerAddressPage.h"
#include "ChildMeasurements.h"
#include "EchoPage.h"
#include "ExecutableScenarios.h"
#include "FirebirdServer.h"
#include "LoopbackHttpServer.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "QuorixRun.h"
#include "SilentNameServerNamespace.h"
#include "SilentTcpListener.h"
#include "TestFiles.h"
#include "X11Tools.h"
#include "XvfbDisplay.h"

#include "app/OffscreenNotices.h"
#include "core/http/TlsProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {
const QString kNoDisplay = u"quorix: no display found, running without a visible window (offscreen platform)"_s;
const QString kOffline = kOfflineEntry;
const QString kCaption = u"WWW IP loggen \u00A9 Quorix-Entwickler V1.26125"_s;

} // namespace

// The real executable where the user meets it: its command line, its standard error without a
// display, its window on an X server.
class TestQuorixExecutable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void commandLine_data();
    void commandLine();
    void offlineWithoutDisplay();
    void answerOnStandardErrorAndInTheDailyLog();
    void placesOfSettingsAndDailyLog_data();
    void placesOfSettingsAndDailyLog();
    void twoWatchersSideBySide();
    void lateSubscriberGetsWhatIsRetained_data();
    void lateSubscriberGetsWhatIsRetained();
    void windowOnX11();
    void platformNoticesDroppedOtherWarningsKept();
    void signalEndsAWaitingCycle_data();
    void signalEndsAWaitingCycle();
    void signalEndsTheProgramAfterAFirebirdConnection_data();
    void signalEndsTheProgramAfterAFirebirdConnection();
    void signalDuringAChange_data();
    void signalDuringAChange();
    void windowAnswersOnASilentLine();
    void answerOfTheWatchedFamily_data();
    void answerOfTheWatchedFamily();
    void lostConnectionWithinTheConnectLimits();

private:
    QString executable() const { return m_dir.filePath(u"bin/quorix"_s); }
    QString iniFile() const { return m_dir.filePath(u"bin/quorix.ini"_s); }

    QTemporaryDir m_dir;
    QString m_workDir;
};

void TestQuorixExecutable::initTestCase()
{
    // The INI file is read beside the executable: a copy of it gets a directory of its own.
    QVERIFY(QDir(m_dir.path()).mkdir(u"bin"_s));
    QVERIFY(QFile::copy(QStringLiteral(QUORIX_EXECUTABLE), executable()));
}

void TestQuorixExecutable::init()
{
    QFile::remove(iniFile());
    // The kind of working directory the user service gives: one of its own, for the daily log.
    m_workDir = m_dir.filePath(u"state/%1/%2"_s.arg(QString::fromLatin1(QTest::currentTestFunction()),
                                                     QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(m_workDir));
}

void TestQuorixExecutable::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");  // a regular expression the standard output matches whole
    QTest::addColumn<QString>("errors");  // the same for standard error

    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << u"Quorix V1\\.26125\n"_s << QString();
    QTest::newRow("Qt's own option kept") << QStringList{u"-platform"_s, u"offscreen"_s, u"--version"_s} << 0
                                          << u"Quorix V1\\.26125\n"_s << QString();
    // What it does, where the INI file and the daily log are (see placesOfSettingsAndDailyLog), the options.
    QTest::newRow("help") << QStringList{u"--help"_s} << 0
                          << u"Usage: \\S*quorix \\[options\\]\nWatches the public \\(WAN\\) address.*"
                             "Settings: .*Daily log: .*--help .*--version .*--config <file> .*--tray .*"_s
                          << QString();
    QTest::newRow("--config without its file")
        << QStringList{u"--config"_s, u"/nonexistent/v6.ini"_s} << 2 << QString()
        << u"quorix: Cannot read the settings '/nonexistent/v6\\.ini': no such file\\.\n"
           "Try 'quorix --help' for more information\\.\n"_s;
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << 2 << QString()
                                    << u"quorix: Unknown option 'bogus'\\.\nTry 'quorix --help' for more information\\.\n"_s;
    QTest::newRow("argument it does not take") << QStringList{u"203.0.113.7"_s} << 2 << QString()
                                               << u"quorix: Unexpected argument '203\\.0\\.113\\.7'\\.\n"
                                                  "Try 'quorix --help' for more information\\.\n"_s;
}

// None of these starts the window: the process ends by itself, with nothing of the event log.
void TestQuorixExecutable::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QuorixRun run(executable(), m_workDir);
    run.start(arguments);
    QVERIFY(run.process().waitForFinished(30000));
    const QString out = QString::fromUtf8(run.process().readAllStandardOutput());
    const QString err = run.standardError();

    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), exitCode);
    const auto whole = [](const QString& pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::DotMatchesEverythingOption);
    };
    QVERIFY2(whole(output).match(out).hasMatch(), qPrintable(out));
    QVERIFY2(whole(errors).match(err).hasMatch(), qPrintable(err));
}

// No display, no network: the start-up report and the lost connection reach standard error, and
// nothing else does (no notice of the offscreen platform).
void TestQuorixExecutable::offlineWithoutDisplay()
{
    QVERIFY(writeFile(iniFile(), withoutRouter("[Link]\nURL=http://127.0.0.1:1/ip\n")));
    QuorixRun run(executable(), m_workDir);
    run.startWithoutNetwork();
    QTRY_VERIFY_WITH_TIMEOUT(run.standardError().contains(kOffline + u'\n'), 30000);
    // The platform's notices come when the window is first shown, right after the first cycle; the
    // program writes nothing more until the next one, so this wait only gives them time to show.
    QTest::qWait(3000);

    QStringList expected{kNoDisplay};
    const TlsInfo tls = probeTls();
    if (tls.available)
        expected << u"SSL: "_s + tls.version;
    expected << kOffline;
    QCOMPARE(run.standardErrorLines(), expected);
}

// A multi-line answer (one line break, one "<br>") is one line on standard error; the daily log file in the working directory
// gets the same stamp with the first line.
void TestQuorixExecutable::answerOnStandardErrorAndInTheDailyLog()
{
    const EchoPage page("203.0.113.7\nlink up<br>uptime 4");
    QVERIFY(writeFile(iniFile(), withoutRouter("[Link]\nURL=" + page.url().toUtf8() + '\n')));

    QuorixRun run(executable(), m_workDir);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.standardError().contains(u"uptime 4\n"_s), 30000);

    const QStringList lines = run.standardErrorLines();
    const QRegularExpression stamped(
        uR"(^(\d{1,2}-\d{1,2}-\d{2} \d{2}:\d{2}:\d{2}): 203\.0\.113\.7\\nlink up\\r\\nuptime 4$)"_s);
    const QRegularExpressionMatch match = stamped.match(lines.value(lines.size() - 1));
    QVERIFY2(match.hasMatch(), qPrintable(lines.join(u'\n')));

    const QStringList logFiles = QDir(m_workDir).entryList({u"*_Log.txt"_s}, QDir::Files);
    QCOMPARE(logFiles.size(), 1);
    QFile dailyLog(QDir(m_workDir).filePath(logFiles.first()));
    QVERIFY(dailyLog.open(QIODevice::ReadOnly));
    QCOMPARE(dailyLog.readAll(), (match.captured(1) + u": 203.0.113.7\n"_s).toUtf8());
}

void TestQuorixExecutable::placesOfSettingsAndDailyLog_data()
{
    QTest::addColumn<QString>("start");  // portable, installed or --config
    QTest::addColumn<QFile::Permissions>("permissions");
    QTest::addColumn<bool>("exposureReported");

    const QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions readableByAll = privateFile | QFile::ReadGroup | QFile::ReadOther;
    QTest::newRow("portable") << u"portable"_s << privateFile << false;
    QTest::newRow("installed, readable by all") << u"installed"_s << readableByAll << true;
    QTest::newRow("installed, writable by the group") << u"installed"_s << (privateFile | QFile::WriteGroup) << true;
    QTest::newRow("--config") << u"--config"_s << privateFile << false;
}

// Where a start reads its INI file and writes its daily log, as --help announces it and as the
// files land: beside the executable and in the working directory when a quorix.ini stands there,
// the XDG folders otherwise, and a folder of its own below the state folder with --config. An INI
// file that holds a password and that others may read is named in the start-up report.
void TestQuorixExecutable::placesOfSettingsAndDailyLog()
{
    QFETCH(QString, start);
    QFETCH(QFile::Permissions, permissions);
    QFETCH(bool, exposureReported);

    const EchoPage page("203.0.113.7");
    QuorixRun run(executable(), m_workDir);
    QString ini;
    QString logFolder;
    QStringList arguments;
    if (start == u"portable"_s) {
        ini = iniFile();
        logFolder = m_workDir;
    } else if (start == u"installed"_s) {
        ini = run.configHome() + u"/quorix/quorix.ini"_s;
        logFolder = run.stateHome() + u"/quorix"_s;
    } else {
        ini = m_dir.filePath(u"watchers/v6.ini"_s);
        logFolder = run.stateHome() + u"/quorix/v6"_s;
        arguments = QStringList{u"--config"_s, ini};
    }
    QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
    QVERIFY(writeFile(ini, withoutRouter("[Link]\nURL=" + page.url().toUtf8() + "\n[MQTT]\nPassword=geheim\n")));
    QVERIFY(QFile::setPermissions(ini, permissions));

    run.start(arguments + QStringList{u"--help"_s});
    QVERIFY(run.process().waitForFinished(30000));
    const QString help = QString::fromUtf8(run.process().readAllStandardOutput());
    QVERIFY2(help.contains(u"Settings: "_s + ini + u'\n'), qPrintable(help));
    QVERIFY2(help.contains(u"Daily log: yymmdd_Log.txt in "_s + logFolder + u'\n'), qPrintable(help));

    run.start(arguments);
    QTRY_VERIFY_WITH_TIMEOUT(run.standardError().contains(u": 203.0.113.7\n"_s), 30000);
    const QString exposure = u"INI: %1 enthält Kennwörter und ist für Gruppe oder andere zugänglich. "
                             "Abhilfe: chmod 600 %1\n"_s.arg(ini);
    QCOMPARE(run.standardError().contains(exposure), exposureReported);

    QTRY_COMPARE(QDir(logFolder).entryList({u"*_Log.txt"_s}, QDir::Files).size(), 1);
    // The history lies beside the daily log, with its write-ahead log and index while the program
    // runs; the cycle writes it once the change has gone out.
    const QStringList history{u"history.sqlite"_s, u"history.sqlite-shm"_s, u"history.sqlite-wal"_s};
    QTRY_COMPARE(QDir(logFolder).entryList({u"history.sqlite*"_s}, QDir::Files), history);
    // Nothing lands anywhere else: the working directory keeps only what portable use puts there.
    const QStringList inWorkDir = QDir(m_workDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(inWorkDir.size(), logFolder == m_workDir ? 1 + history.size() : 0);
    QCOMPARE(QDir(run.stateHome()).exists(), logFolder != m_workDir);
}

// Two watchers of one installed executable, started as the service template starts them, each on
// an INI file of its own: each keeps its own daily log folder, and the broker sees two clients.
void TestQuorixExecutable::twoWatchersSideBySide()
{
    const EchoPage page("203.0.113.7");
    const MosquittoBroker broker;
    MqttSubscriber subscriber(broker, "wan/#");
    QuorixRun v4(executable(), m_workDir);
    QuorixRun v6(executable(), m_workDir);
    v6.setUserDirectories(v4.configHome(), v4.stateHome());

    const auto iniOf = [&](const QString& name) { return v4.configHome() + u"/quorix/"_s + name + u".ini"_s; };
    for (const auto& [watcher, name] : {std::pair{&v4, u"v4"_s}, std::pair{&v6, u"v6"_s}}) {
        QVERIFY(QDir().mkpath(QFileInfo(iniOf(name)).path()));
        QVERIFY(writeFile(iniOf(name), withoutRouter("[Link]\nURL=" + page.url().toUtf8() + "\n[MQTT]\nHost=127.0.0.1\nPort="
                                           + QByteArray::number(broker.port()) + "\nTopic=wan/" + name.toUtf8() + '\n')));
        watcher->start({u"--config"_s, iniOf(name)});
    }

    QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 2, 30000);
    for (const QString& name : {u"v4"_s, u"v6"_s}) {
        const QString ini = iniOf(name);
        QTRY_COMPARE(QDir(v4.stateHome() + u"/quorix/"_s + name).entryList({u"*_Log.txt"_s}, QDir::Files).size(), 1);
        QVERIFY2(broker.log().contains(" as " + executable().toUtf8() + ' ' + ini.toUtf8() + '@'), broker.log());
    }
    QCOMPARE(QDir(m_workDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestQuorixExecutable::lateSubscriberGetsWhatIsRetained_data()
{
    QTest::addColumn<QByteArray>("keys");  // of [MQTT], beside Host, Port and Topic
    QTest::addColumn<bool>("stateRetained");
    QTest::addColumn<bool>("discovery");

    QTest::newRow("neither key: nothing retained") << QByteArray() << false << false;
    QTest::newRow("Retain=0") << QByteArray("Retain=0\n") << false << false;
    QTest::newRow("Retain=1") << QByteArray("Retain=1\n") << true << false;
    QTest::newRow("Discovery=homeassistant") << QByteArray("Discovery=homeassistant\n") << true << true;
}

// What the broker keeps for a home automation that subscribes only after the change: the state
// with Retain=1, the sensor's configuration and the state with Discovery, nothing without the keys.
void TestQuorixExecutable::lateSubscriberGetsWhatIsRetained()
{
    QFETCH(QByteArray, keys);
    QFETCH(bool, stateRetained);
    QFETCH(bool, discovery);

    const EchoPage page("203.0.113.7\nuptime 4 Tage");
    const MosquittoBroker broker;
    QVERIFY(writeFile(iniFile(), withoutRouter("[Link]\nURL=" + page.url().toUtf8() + "\n[MQTT]\nHost=127.0.0.1\nPort="
                                     + QByteArray::number(broker.port()) + "\nTopic=haus/wan/ip\n" + keys)));
    QuorixRun run(executable(), m_workDir);
    run.start();
    // The program's connection has ended once the broker logs its DISCONNECT.
    QTRY_VERIFY_WITH_TIMEOUT(broker.log().contains("Received DISCONNECT from " + executable().toUtf8()), 30000);

    MqttSubscriber late(broker, "#");
    // A message published after the subscription comes after every retained one.
    QCOMPARE(QProcess::execute(u"mosquitto_pub"_s, broker.clientArguments() + QStringList{u"-t"_s, u"marker"_s, u"-m"_s, u"."_s}), 0);
    QTRY_VERIFY(!late.messages().isEmpty() && late.messages().constLast().topic == "marker");
    QList<MqttSubscriber::Message> retained = late.messages();
    retained.removeLast();

    // The configuration first, then the state.
    QCOMPARE(retained.size(), int(discovery) + int(stateRetained));
    if (stateRetained) {
        QCOMPARE(retained.constLast().topic, QByteArray("haus/wan/ip"));
        QCOMPARE(retained.constLast().payload, QByteArray("203.0.113.7\nuptime 4 Tage"));
    }
    if (!discovery)
        return;

    const MqttSubscriber::Message& config = retained.constFirst();
    const QRegularExpression configTopic(u"^homeassistant/sensor/(quorix_[a-z0-9_-]+)/config$"_s);
    const QRegularExpressionMatch match = configTopic.match(QString::fromUtf8(config.topic));
    QVERIFY2(match.hasMatch(), config.topic);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(config.payload, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(json.value(u"unique_id"_s).toString(), match.captured(1));
    QCOMPARE(json.value(u"object_id"_s).toString(), match.captured(1));
    QCOMPARE(json.value(u"state_topic"_s).toString(), u"haus/wan/ip"_s);
    QVERIFY(!json.value(u"name"_s).toString().isEmpty());
    QVERIFY(json.value(u"icon"_s).toString().startsWith(u"mdi:"_s));
    QVERIFY(json.value(u"value_template"_s).toString().contains(u"[0]"_s));
    const QJsonObject device = json.value(u"device"_s).toObject();
    QCOMPARE(device.value(u"name"_s).toString(), u"Quorix"_s);
    QCOMPARE(device.value(u"sw_version"_s).toString(), u"V1.26125"_s);
    QVERIFY(!device.value(u"manufacturer"_s).toString().isEmpty());
    QVERIFY(!device.value(u"identifiers"_s).toArray().isEmpty());
}

// On an X server without a window manager: the caption as the server holds it, the first place,
// and no copy of the event log on standard error.
void TestQuorixExecutable::windowOnX11()
{
    std::unique_ptr<XvfbDisplay> display;
    try {
        display = std::make_unique<XvfbDisplay>();
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
    const EchoPage page("203.0.113.7");
    QVERIFY(writeFile(iniFile(), withoutRouter("[Link]\nURL=" + page.url().toUtf8() + '\n')));

    // The caption's "\u00A9" must reach both names right, whatever locale the user has, none included.
    QuorixRun run(executable(), m_workDir);
    run.withoutLocale();
    run.setDisplay(display->name());
    run.start();

    // The top-level window of class quorix; it is read once it is mapped.
    const auto mainWindowLine = [&] {
        const QStringList lines = runTool(u"xwininfo"_s, {u"-display"_s, display->name(), u"-root"_s, u"-children"_s})
                                      .split(u'\n');
        for (const QString& line : lines) {
            if (line.contains(u"(\"quorix\" \"Quorix\")"_s))
                return line.trimmed();
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!mainWindowLine().isEmpty(), 30000);
    const QString windowId = mainWindowLine().section(u' ', 0, 0);
    const auto windowInfo = [&] {
        return runTool(u"xwininfo"_s, {u"-display"_s, display->name(), u"-id"_s, windowId});
    };
    QTRY_VERIFY_WITH_TIMEOUT(windowInfo().contains(u"Map State: IsViewable"_s), 30000);

    const QString names = runTool(u"xprop"_s, {u"-display"_s, display->name(), u"-id"_s, windowId, u"WM_NAME"_s,
                                               u"_NET_WM_NAME"_s});
    QCOMPARE(names, u"WM_NAME(STRING) = \"%1\"\n_NET_WM_NAME(UTF8_STRING) = \"%1\"\n"_s.arg(kCaption));

    const QString geometry = windowInfo();
    for (const QString& line : {u"Absolute upper-left X:  338"_s, u"Absolute upper-left Y:  134"_s,
                                u"Width: 538"_s, u"Height: 240"_s})
        QVERIFY2(geometry.contains(line), qPrintable(geometry));

    // The first cycle's entry stays in the window.
    QTRY_COMPARE(page.requestCount(), 1);
    const QString errors = run.standardError();
    QVERIFY2(!errors.contains(u"203.0.113.7"_s) && !errors.contains(kNoDisplay), qPrintable(errors));
}

// The filter the executable installs on the offscreen platform, in this process: the test
// framework's own handler stands behind it and fails the test on what reaches it unasked.
void TestQuorixExecutable::platformNoticesDroppedOtherWarningsKept()
{
    dropOffscreenPlatformNotices();
    QTest::failOnWarning(QRegularExpression(u"This plugin"_s));
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("This plugin does not support raise()");

    QTest::ignoreMessage(QtWarningMsg, "This plugin is a real warning");
    qWarning("This plugin is a real warning");
    QTest::ignoreMessage(QtWarningMsg, "QSocketNotifier: Invalid socket");
    qWarning("QSocketNotifier: Invalid socket");
}

void TestQuorixExecutable::signalEndsAWaitingCycle_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// A page that takes the request and never answers would hold the cycle for 90 s; the service
// manager's stop or Ctrl+C still ends the program at once, in order.
void TestQuorixExecutable::signalEndsAWaitingCycle()
{
    QFETCH(int, signalNumber);
    LoopbackHttpServer page;
    LoopbackHttpServer::Reply silent;
    silent.action = LoopbackHttpServer::Reply::Action::Stall;
    page.setReply("/ip", silent);
    QVERIFY(writeFile(iniFile(), withoutRouter("[Link]\nURL=" + page.url("/ip").toUtf8() + '\n')));

    QuorixRun run(executable(), m_workDir);
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount("/ip"), 1, 30000);

    QElapsedTimer ending;
    ending.start();
    QCOMPARE(kill(pid_t(run.process().processId()), signalNumber), 0);
    QVERIFY(run.process().waitForFinished(10000));
    QVERIFY2(ending.elapsed() < 2000, qPrintable(QString::number(ending.elapsed())));
    const QString errors = run.standardError();
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.process().exitCode() == 0, qPrintable(errors));
    QVERIFY2(!errors.contains(kOffline) && !errors.contains(u"did not end"_s), qPrintable(errors));
}

void TestQuorixExecutable::signalEndsTheProgramAfterAFirebirdConnection_data()
{
    signalEndsAWaitingCycle_data();
}

// The Firebird client takes SIGINT and SIGTERM for itself when it first connects; the program
// takes them back, so a stop of the service manager or Ctrl+C still ends it at once.
void TestQuorixExecutable::signalEndsTheProgramAfterAFirebirdConnection()
{
    QFETCH(int, signalNumber);
    FirebirdServer firebird;
    QString error;
    QVERIFY2(firebird.start(&error), qPrintable(error));
    const QString session = u"firebird-check"_s;
    QVERIFY2(firebird.openSession(session, &error), qPrintable(error));
    const auto stored = [&] {
        QSqlQuery query(QSqlDatabase::database(session, false));
        return query.exec(u"SELECT ip FROM wan WHERE id = 1"_s) && query.next() ? query.value(0).toString() : QString();
    };
    {
        QSqlQuery query(QSqlDatabase::database(session, false));
        QVERIFY2(query.exec(u"RECREATE TABLE wan (id integer PRIMARY KEY, ip varchar(100))"_s)
                     && query.exec(u"INSERT INTO wan (id, ip) VALUES (1, 'old')"_s),
                 qPrintable(query.lastError().text()));
    }
    const EchoPage page("203.0.113.7");
    QVERIFY(writeFile(iniFile(), withoutRouter(u"[Link]\nURL=%1\n[DB]\nProtocol=firebird\nHostName=127.0.0.1\nPort=%2\nDatabase=%3\n"
                                 "User=%4\nPassword=%5\nExecSQL=UPDATE wan SET ip=$IP$ WHERE id=1\n"_s
                                     .arg(page.url(), QString::number(firebird.port()), firebird.database(),
                                          firebird.user(), firebird.password())
                                     .toUtf8())));

    QuorixRun run(executable(), m_workDir);
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(stored(), u"203.0.113.7"_s, 30000);

    QElapsedTimer ending;
    ending.start();
    QCOMPARE(kill(pid_t(run.process().processId()), signalNumber), 0);
    QVERIFY2(run.process().waitForFinished(10000), qPrintable(run.standardError()));
    QVERIFY2(ending.elapsed() < 2000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.process().exitCode() == 0, qPrintable(run.standardError()));
    QSqlDatabase::database(session, false).close();
    QSqlDatabase::removeDatabase(session);
}

void TestQuorixExecutable::signalDuringAChange_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("driver");  // the Qt SQL driver the step needs
    QTest::addColumn<bool>("cycleEnds");  // else it may wait inside a client library, left behind

    QTest::newRow("Bot API answers as the signal comes") << u"bot api"_s << u"QSQLITE"_s << true;
    QTest::newRow("PostgreSQL connect unanswered") << u"postgresql-9"_s << u"QPSQL"_s << false;
    QTest::newRow("Firebird connect unanswered") << u"firebird"_s << u"QIBASE"_s << false;
    QTest::newRow("broker name unanswered") << u"broker name"_s << u"QSQLITE"_s << true;
    QTest::newRow("Bot API name unanswered") << u"bot api name"_s << u"QSQLITE"_s << true;
}

// SIGTERM in the midst of a change: the program ends within 2 s with status 0, and nothing of the
// change begins after the signal: no database connection, no command, no daily log line.
void TestQuorixExecutable::signalDuringAChange()
{
    QFETCH(QString, step);
    QFETCH(QString, driver);
    QFETCH(bool, cycleEnds);
    if (!QSqlDatabase::isDriverAvailable(driver))
        QSKIP(qPrintable(u"no Qt SQL driver "_s + driver));
    if (step.startsWith(u"bot api"_s) && !probeTls().available)
        QSKIP("no TLS: the program sends no Telegram message");

    ChangeEnd end;
    if (step.endsWith(u" name"_s)) {
        const SilentNameServerNamespace::ChildRun run =
            SilentNameServerNamespace::runInNamespace({u"change"_s, executable(), iniFile(), m_workDir, step});
        if (run.status == SilentNameServerNamespace::ChildRun::Status::NotPermitted)
            QSKIP(qPrintable(u"no private namespaces here: "_s + run.reason));
        QVERIFY2(measuredToTheEnd(run), qPrintable(run.reason));
        end.measured = measurements(run.output);
        end.errors = run.reason;
    } else {
        end = endDuringAChange(step, executable(), iniFile(), m_workDir, nullptr);
    }

    QStringList lines;
    for (auto it = end.measured.cbegin(); it != end.measured.cend(); ++it)
        lines << it.key() + u' ' + QString::number(it.value());
    lines.sort();
    const QString report = lines.join(u", "_s) + u"\nstandard error:\n"_s + end.errors;
    QVERIFY2(end.measured.value(u"held"_s) == 1, qPrintable(report));
    QVERIFY2(within(end.measured, u"ended"_s, 2000), qPrintable(report));
    QVERIFY2(end.measured.value(u"exitCode"_s, -1) == 0, qPrintable(report));
    for (const QString& begun : {u"laterConnections"_s, u"rowChanged"_s, u"commandStarted"_s, u"dailyLogWritten"_s})
        QVERIFY2(end.measured.value(begun, -1) == 0, qPrintable(begun + u": "_s + report));
    if (cycleEnds)
        QVERIFY2(end.measured.value(u"leftBehind"_s, -1) == 0, qPrintable(report));
}

// With no INI file on a line whose name server never answers: the window is there at once, F1
// answers while the lookups wait, and SIGTERM ends the program at once.
void TestQuorixExecutable::windowAnswersOnASilentLine()
{
    std::unique_ptr<XvfbDisplay> display;
    try {
        display = std::make_unique<XvfbDisplay>();
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
    const SilentNameServerNamespace::ChildRun run =
        SilentNameServerNamespace::runInNamespace({u"window"_s, executable(), display->name(), m_workDir});
    if (run.status == SilentNameServerNamespace::ChildRun::Status::NotPermitted)
        QSKIP(qPrintable(u"no private namespaces here: "_s + run.reason));
    QVERIFY2(measuredToTheEnd(run), qPrintable(u"step %1: %2 %3"_s.arg(run.exitCode).arg(QString::fromUtf8(run.output), run.reason)));

    const QHash<QString, qint64> measured = measurements(run.output);
    QVERIFY2(within(measured, u"mapped"_s, 2000), run.output.constData());
    QVERIFY2(within(measured, u"help"_s, 1000), run.output.constData());
    QCOMPARE(measured.value(u"runningBeforeSignal"_s), 1);
    QVERIFY2(within(measured, u"ended"_s, 2000), run.output.constData());
    QCOMPARE(measured.value(u"exitCode"_s, -1), 0);
}

// Each of the four built-in pages costs its 5 s connect limit at most, not the resolver's 10 s.
void TestQuorixExecutable::lostConnectionWithinTheConnectLimits()
{
    const SilentNameServerNamespace::ChildRun run =
        SilentNameServerNamespace::runInNamespace({u"offline"_s, executable(), m_workDir});
    if (run.status == SilentNameServerNamespace::ChildRun::Status::NotPermitted)
        QSKIP(qPrintable(u"no private namespaces here: "_s + run.reason));
    QVERIFY2(measuredToTheEnd(run), qPrintable(u"step %1: %2 %3"_s.arg(run.exitCode).arg(QString::fromUtf8(run.output), run.reason)));

    const QHash<QString, qint64> measured = measurements(run.output);
    QVERIFY2(within(measured, u"offline"_s, 24000), run.output.constData());
    QVERIFY2(within(measured, u"ended"_s, 2000), run.output.constData());
    QCOMPARE(measured.value(u"exitCode"_s, -1), 0);
}

void TestQuorixExecutable::answerOfTheWatchedFamily_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("firstRequests");

    const QString dual = u"http://%1:$PORT$/second"_s.arg(QString::fromLatin1(SilentNameServerNamespace::kDualStackHost));
    // libcurl alone would take the IPv6 address, which the name offers first.
    QTest::newRow("IPv4 by default") << u"[Link]\nURL=%1\n"_s.arg(dual) << u"127.0.0.1"_s << 0;
    QTest::newRow("IPVersion=6") << u"[Link]\nIPVersion=6\nURL=%1\n"_s.arg(dual) << u"2001:db8::1"_s << 0;
    QTest::newRow("IPVersion=6, an IPv4-only page first")
        << u"[Link]\nIPVersion=6\nURL=http://127.0.0.1:$PORT$/first\nURL2=%1\n"_s.arg(dual) << u"2001:db8::1"_s << 0;
    QTest::newRow("IPVersion=4, the same page first")
        << u"[Link]\nIPVersion=4\nURL=http://127.0.0.1:$PORT$/first\nURL2=%1\n"_s.arg(dual) << u"127.0.0.1"_s << 1;
}

// On a dual-stack line the program logs the address of the family it watches, and a page it
// cannot reach over that family is a failed attempt like any other.
void TestQuorixExecutable::answerOfTheWatchedFamily()
{
    QFETCH(QString, ini);
    QFETCH(QString, answer);
    QFETCH(int, firstRequests);

    const SilentNameServerNamespace::ChildRun run =
        SilentNameServerNamespace::runInNamespace({u"family"_s, executable(), iniFile(), m_workDir, ini});
    if (run.status == SilentNameServerNamespace::ChildRun::Status::NotPermitted)
        QSKIP(qPrintable(u"no private namespaces here: "_s + run.reason));
    QVERIFY2(measuredToTheEnd(run), qPrintable(u"step %1: %2 %3"_s.arg(run.exitCode).arg(QString::fromUtf8(run.output), run.reason)));
    if (run.output.contains("documentation 0"))
        QSKIP("no IPv6 on this system");
    QVERIFY2(run.output.contains("answer " + answer.toUtf8() + '\n'), run.output.constData());
    QVERIFY2(run.output.contains("first " + QByteArray::number(firstRequests) + '\n'), run.output.constData());
}

int main(int argc, char* argv[])
{
    // The namespace's child is this executable again; it runs its measurement and nothing else.
    if (const std::optional<int> exitCode =
            SilentNameServerNamespace::runIfNamespaceChild(argc, argv, [](const QStringList& arguments,
                                                                           SilentNameServerNamespace& nameServer) {
                if (arguments.value(0) == u"family"_s)
                    return logTheAnswerOverOneFamily(arguments, nameServer);
                if (arguments.value(0) == u"change"_s)
                    return endDuringAChangeInTheNamespace(arguments, nameServer);
                return measureOnASilentLine(arguments, nameServer);
            }))
        return *exitCode;
    QCoreApplication application(argc, argv);
    TestQuorixExecutable test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_quorixexecutable.moc"
