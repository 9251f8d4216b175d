#include "CallerAddressPage.h"
#include "EchoPage.h"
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
const QString kOffline = u"E: Keine Internetverbindung."_s;
const QString kCaption = u"WWW IP loggen \u00A9 Quorix-Entwickler V1.26125"_s;

// Inside a namespace whose name server never answers, as on a line that is down while the LAN is
// up: the child starts the executable with no INI file, so the cycle asks the built-in pages by
// name, and writes what it measured as "name value" lines for the test.
//   window <executable> <display> <working directory>: time until the window is viewable, until
//       F1 shows the help window while the lookups wait, until SIGTERM has ended the program
//   offline <executable> <working directory>: time until the lost connection is reported
int measureOnASilentLine(const QStringList& arguments, SilentNameServerNamespace& nameServer)
{
    int argc = 1;
    char name[] = "silent-line";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    const QString mode = arguments.value(0);
    const bool withWindow = mode == u"window"_s;
    QuorixRun run(arguments.value(1), arguments.value(withWindow ? 3 : 2));
    run.withoutProxies();
    if (withWindow)
        run.setDisplay(arguments.value(2));
    QElapsedTimer sinceStart;
    sinceStart.start();
    run.start();
    const auto report = [](const char* what, qint64 value) { std::printf("%s %lld\n", what, qlonglong(value)); };
    // A step that fails says how the program stands, for the test's message.
    const auto failedStep = [&](int step) {
        std::fprintf(stderr, "program %s, its standard error: %s\n",
                     run.process().state() == QProcess::Running ? "running" : "ended", qPrintable(run.standardError()));
        return step;
    };
    const auto waitFor = [&](const std::function<bool()>& done, int limitMs) {
        // Asked once per round: taking the name server's queries empties its queue.
        const QDeadlineTimer deadline(limitMs);
        for (;;) {
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
    };

    if (withWindow) {
        const auto visible = [&](const QString& title) {
            return !runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, title}).trimmed().isEmpty();
        };
        const QString display = arguments.value(2);
        qputenv("DISPLAY", display.toLocal8Bit());
        if (!waitFor([&] { return visible(u"WWW IP loggen"_s); }, 20000))
            return failedStep(1);
        report("mapped", sinceStart.elapsed());
        if (!waitFor([&] { return nameServer.takeQueries() > 0; }, 20000))
            return failedStep(2);
        const QString window = runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"WWW IP loggen"_s})
                                   .trimmed();
        runTool(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, window});
        QElapsedTimer sinceKey;
        sinceKey.start();
        runTool(u"xdotool"_s, {u"key"_s, u"F1"_s});
        if (!waitFor([&] { return visible(u"Quorix - Hilfe"_s); }, 20000))
            return failedStep(3);
        report("help", sinceKey.elapsed());
    } else {
        if (!waitFor([&] { return run.standardError().contains(kOffline); }, 50000))
            return failedStep(4);
        report("offline", sinceStart.elapsed());
    }
    report("runningBeforeSignal", run.process().state() == QProcess::Running);

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    kill(pid_t(run.process().processId()), SIGTERM);
    if (!run.process().waitForFinished(10000))
        return failedStep(5);
    report("ended", sinceSignal.elapsed());
    report("exitCode", run.process().exitStatus() == QProcess::NormalExit ? run.process().exitCode() : -1);
    return 0;
}

// Inside the namespace: a page on the name that stands for 127.0.0.1 and 2001:db8::1 answers with
// the caller's address; the executable starts with the INI text ($PORT$: the page's port) written
// to its INI file, and the child prints the answer it logged on standard error as
// "answer <text>" and the requests of the page's path /first as "first <count>".
//   family <executable> <INI file> <working directory> <INI text>
int logTheAnswerOverOneFamily(const QStringList& arguments, SilentNameServerNamespace& nameServer)
{
    int argc = 1;
    char name[] = "family";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    if (!nameServer.hasDocumentationAddress()) {
        std::printf("documentation 0\n");
        return 0;
    }
    const CallerAddressPage page;
    const QString ini = arguments.value(4).replace(u"$PORT$"_s, QString::number(page.port()));
    if (!writeFile(arguments.value(2), ini.toUtf8()))
        return 1;

    QuorixRun run(arguments.value(1), arguments.value(3));
    run.withoutProxies();
    run.start();
    const QRegularExpression stamped(uR"(^\d{1,2}-\d{1,2}-\d{2} \d{2}:\d{2}:\d{2}: (.*)$)"_s);
    QString answer;
    const QDeadlineTimer deadline(30000);
    while (answer.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const QString& line : run.standardErrorLines()) {
            const QRegularExpressionMatch match = stamped.match(line);
            if (match.hasMatch())
                answer = match.captured(1);
            else if (line == kOffline)
                answer = line;
        }
    }
    std::printf("documentation 1\nanswer %s\nfirst %d\n", qPrintable(answer), page.requestCount("/first"));
    return 0;
}

const QString kLeftBehind = u"did not end in time"_s;

// The program ends while one step of a change waits, and the change would go on to the database
// (a SQLite file whose row 1 holds "old"), the command (a script that leaves a marker file) and the
// daily log line. The step that waits:
//   "bot api": the Telegram request, held by a stand-in for the proxy in front of the Bot API,
//       which answers it just after the signal;
//   "postgresql-9", "firebird": the database connect, to a server that takes the connection and
//       never answers (there is then no SQLite file in the change);
//   "broker name", "bot api name": the MQTT broker's or the Bot API's name, inside a
//       SilentNameServerNamespace (nameServer).
// The executable reads the INI file beside it and runs in the working directory, where the daily
// log would go. What happened, as "name value" lines:
//   held (1: the step was waiting when SIGTERM went out), ended (ms from SIGTERM to the process's
//   end), exitCode (-1: no normal end), leftBehind (the program left its cycle behind), and
//   what began after the signal: laterConnections (to the held peer), rowChanged, commandStarted,
//   dailyLogWritten.
struct ChangeEnd {
    QHash<QString, qint64> measured;
    QString errors;  // the program's standard error
};

ChangeEnd endDuringAChange(const QString& step, const QString& executable, const QString& iniFile,
                           const QString& workDir, SilentNameServerNamespace* nameServer)
{
    ChangeEnd end;
    const QDir dir(workDir);
    const QString script = dir.filePath(u"mark.sh"_s);
    const QString marker = script + u".started"_s;
    const QString database = dir.filePath(u"wan.sqlite"_s);
    if (!writeFile(script, "#!/bin/sh\ntouch \"$0.started\"\n")
        || !QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        end.errors = u"cannot write the command's script"_s;
        return end;
    }
    const QString session = u"change-end-check"_s;
    const auto storedRow = [&] {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, session);
        db.setDatabaseName(database);
        QString ip;
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(u"CREATE TABLE IF NOT EXISTS wan (id INTEGER PRIMARY KEY, ip TEXT)"_s);
            query.exec(u"INSERT OR IGNORE INTO wan (id, ip) VALUES (1, 'old')"_s);
            if (query.exec(u"SELECT ip FROM wan WHERE id = 1"_s) && query.next())
                ip = query.value(0).toString();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(session);
        return ip;
    };
    storedRow();

    const EchoPage page("203.0.113.7");
    SilentTcpListener heldPeer;  // the database server or the proxy
    const bool databaseStep = step == u"postgresql-9"_s || step == u"firebird"_s;
    QByteArray ini = "[Link]\nURL=" + page.url().toUtf8() + "\n[Run]\nCmd=" + script.toUtf8() + "\nParam=$IP$\n";
    if (step == u"bot api"_s || step == u"bot api name"_s)
        ini += "[Telegram]\nToken=123456789:AAHk-token\nChatID=42\n";
    if (step == u"broker name"_s)
        ini += "[MQTT]\nHost=broker.quorix.test\nPort=1883\nTopic=wan/ip\n";
    if (databaseStep)
        ini += "[DB]\nProtocol=" + step.toUtf8() + "\nHostName=127.0.0.1\nPort=" + QByteArray::number(heldPeer.port())
             + "\nDatabase=/var/lib/wan/wan.db\nUser=quorix\nPassword=secret\nExecSQL=UPDATE wan SET ip=$IP$ WHERE id=1\n";
    else
        ini += "[DB]\nProtocol=sqlite-3\nDatabase=" + database.toUtf8()
             + "\nExecSQL=UPDATE wan SET ip=CAST($IP$ AS TEXT) WHERE id=1\n";
    // Private, as a file with passwords should be: the start-up report has no line about it.
    if (!writeFile(iniFile, ini) || !QFile::setPermissions(iniFile, QFile::ReadOwner | QFile::WriteOwner)) {
        end.errors = u"cannot write the INI file"_s;
        return end;
    }

    QuorixRun run(executable, workDir);
    if (nameServer)
        run.withoutProxies();
    if (step == u"bot api"_s)
        run.setProxy(u"http://127.0.0.1:%1"_s.arg(heldPeer.port()));
    run.start();
    bool held = false;
    const QDeadlineTimer heldLimit(30000);
    while (!held && !heldLimit.hasExpired() && run.process().state() != QProcess::NotRunning) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
        if (nameServer)
            held = nameServer->takeQueries() > 0;
        else
            held = heldPeer.connectionCount() > 0 && (databaseStep || heldPeer.received(0).contains("\r\n\r\n"));
    }
    end.measured.insert(u"held"_s, held);
    if (!held) {
        end.errors = run.standardError();
        return end;
    }

    const qsizetype connectionsAtSignal = heldPeer.connectionCount();
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    kill(pid_t(run.process().processId()), SIGTERM);
    if (step == u"bot api"_s) {
        QThread::msleep(50);
        heldPeer.send(0, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    }
    const bool finished = run.process().waitForFinished(10000);
    end.measured.insert(u"ended"_s, finished ? sinceSignal.elapsed() : -1);
    end.measured.insert(u"exitCode"_s, finished && run.process().exitStatus() == QProcess::NormalExit
                                           ? run.process().exitCode() : -1);
    // What the program had started by its end shows meanwhile: a connection, the command's marker.
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    end.errors = run.standardError();
    end.measured.insert(u"leftBehind"_s, end.errors.contains(kLeftBehind));
    end.measured.insert(u"laterConnections"_s, heldPeer.connectionCount() - connectionsAtSignal);
    end.measured.insert(u"rowChanged"_s, storedRow() != u"old"_s);
    end.measured.insert(u"commandStarted"_s, QFile::exists(marker));
    end.measured.insert(u"dailyLogWritten"_s, !dir.entryList({u"*_Log.txt"_s}).isEmpty());
    return end;
}

// Inside the namespace: endDuringAChange for the broker's or the Bot API's name; the lines go to standard output,
// the program's standard error to the child's.
//   change <executable> <INI file> <working directory> <step>
int endDuringAChangeInTheNamespace(const QStringList& arguments, SilentNameServerNamespace& nameServer)
{
    int argc = 1;
    char name[] = "change";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const ChangeEnd end =
        endDuringAChange(arguments.value(4), arguments.value(1), arguments.value(2), arguments.value(3), &nameServer);
    for (auto it = end.measured.cbegin(); it != end.measured.cend(); ++it)
        std::printf("%s %lld\n", qPrintable(it.key()), qlonglong(it.value()));
    std::fputs(qPrintable(end.errors), stderr);
    return 0;
}

// The child's lines as name and number.
QHash<QString, qint64> measurements(const QByteArray& output)
{
    QHash<QString, qint64> values;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts.at(0)), parts.at(1).toLongLong());
    }
    return values;
}

// The child got through every step of its measurement.
bool measuredToTheEnd(const SilentNameServerNamespace::ChildRun& run)
{
    return run.status == SilentNameServerNamespace::ChildRun::Status::Finished && run.exitCode == 0;
}

// The child measured this and it took less than the limit.
bool within(const QHash<QString, qint64>& measured, const QString& name, qint64 limitMs)
{
    const qint64 value = measured.value(name, -1);
    return value >= 0 && value < limitMs;
}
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
    // Nothing lands anywhere else: the working directory keeps only what portable use puts there.
    const QStringList inWorkDir = QDir(m_workDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(inWorkDir.size(), logFolder == m_workDir ? 1 : 0);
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
