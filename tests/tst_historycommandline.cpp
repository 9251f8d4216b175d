/*
 * Runs the built executable in processes of its own and judges it by exit code, standard output
 * and standard error. One watcher, started in initTestCase, lives through all the tests. run()
 * starts a second process in the same working directory with the watcher's config and state
 * directories, so both look in the same places. printed() and refused() use the watcher's INI
 * file, while leftAsItWas() writes a separate one for each row and compares the folder before and
 * after.
 */
#include "EchoPage.h"
#include "QuorixRun.h"
#include "TestFiles.h"

#include "core/history/HistoryFile.h"
#include "core/history/HistoryReading.h"
#include "core/settings/RunPlaces.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// quorix --history as a user runs it: beside a watcher started on the same --config, without a
// display, and refused with the usage status for options it does not take. It reads the history
// file and leaves it as it was.
class TestHistoryCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void printed_data();
    void printed();
    void refused_data();
    void refused();
    void leftAsItWas_data();
    void leftAsItWas();

private:
    struct Ended {
        // Stays -1 for a run that timed out or crashed, a value that no row expects, so such a run
        // fails the comparison.
        int exitCode = -1;
        QString output;
        QString errors;
    };
    Ended run(const QStringList& arguments, const QString& display = {});
    QString iniFile(const QString& name) const { return m_dir.filePath(name + u".ini"_s); }
    // The folder of the daily logs and history.sqlite of a start with --config on that INI file.
    QString folderOf(const QString& ini) const;

    QTemporaryDir m_dir;
    EchoPage m_page{"203.0.113.7"};
    std::unique_ptr<QuorixRun> m_watcher;
};

void TestHistoryCommandLine::initTestCase()
{
    QVERIFY(writeFile(iniFile(u"same"_s),
                      withoutRouter("[Prog]\nIntervall=10\n[Link]\nURL=" + m_page.url().toUtf8() + '\n')));
    m_watcher = std::make_unique<QuorixRun>(QStringLiteral(QUORIX_EXECUTABLE), m_dir.path());
    m_watcher->start({u"--config"_s, iniFile(u"same"_s)});
    // The address on standard error shows that the first answer of the page has arrived. Without
    // this wait and the next, printed() could read a history that holds no period yet.
    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->standardError().contains(u": 203.0.113.7\n"_s), 30000);
    // The cycle records once it has handed the change on.
    QTRY_COMPARE_WITH_TIMEOUT(readHistory(folderOf(iniFile(u"same"_s)), {iniFile(u"same"_s), 4}).periods.size(), 1, 10000);
}

void TestHistoryCommandLine::cleanupTestCase()
{
    // Drops the watcher while the echo page and the temporary folder still exist.
    m_watcher.reset();
}

TestHistoryCommandLine::Ended TestHistoryCommandLine::run(const QStringList& arguments, const QString& display)
{
    QuorixRun printing(QStringLiteral(QUORIX_EXECUTABLE), m_dir.path());
    // Set before start(), because a process takes its environment when it starts. With other
    // directories the printing process would not find the watcher's history.
    printing.setUserDirectories(m_watcher->configHome(), m_watcher->stateHome());
    if (!display.isEmpty())
        printing.setDisplay(display);
    printing.start(arguments);
    Ended ended;
    // A process that never started or is still running after 30 s comes back with the defaults: -1
    // and two empty strings.
    if (!printing.process().waitForFinished(30000))
        return ended;
    // QProcess gives no valid exit code after a crash, so a crash is turned into -1 too.
    ended.exitCode = printing.process().exitStatus() == QProcess::NormalExit ? printing.process().exitCode() : -1;
    ended.output = QString::fromUtf8(printing.process().readAllStandardOutput());
    ended.errors = printing.standardError();
    return ended;
}

QString TestHistoryCommandLine::folderOf(const QString& ini) const
{
    // Asks the program's own path logic instead of spelling the folder out here. It takes the
    // directories from m_watcher, so it can be called only between the start in initTestCase and
    // cleanupTestCase.
    return runPlaces(QStringLiteral(QUORIX_EXECUTABLE), ini, {m_watcher->configHome(), m_watcher->stateHome()},
                     QSysInfo::machineHostName())
        .dailyLogFolder;
}

// The period of the echo page's address, still current, while the watcher runs and holds its lock.
void TestHistoryCommandLine::printed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("pattern");

    // Accepts Z as well as an offset such as +02:00, because this test leaves the machine's time
    // zone as it is.
    const QString time = u"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)"_s;
    QTest::newRow("text") << QStringList{u"--history"_s} << QString()
                          << u"^Adressen\n  Adresse +von +bis +zuletzt gesehen\n"
                             "  203\\.0\\.113\\.7 +\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d +jetzt +\\d\\d\\.\\d\\d\\.\\d{4} "_s;
    // Both %1 become the time pattern, for from and lastSeen; the two times need not be equal. The
    // empty field between them is the missing end of the current period. The pattern has no end
    // anchor, so further lines would not fail it.
    QTest::newRow("csv, the value apart") << QStringList{u"--format"_s, u"csv"_s, u"--history"_s} << QString()
                                          << u"^kind,address,from,to,lastSeen\nperiod,203\\.0\\.113\\.7,%1,,%1\n"_s.arg(time);
    QTest::newRow("json") << QStringList{u"--history"_s, u"--format=json"_s} << QString()
                          << u"^\\{\n  \"periods\": \\[\n    \\{\"address\": \"203\\.0\\.113\\.7\", \"from\": \"%1\", "
                             "\"to\": null, \"lastSeen\": \"%1\"\\}\n  \\],\n  \"outages\": \\[\\],\n"_s.arg(time);
    QTest::newRow("json on a display that is not there")
        << QStringList{u"--history"_s, u"--format=json"_s} << u":99"_s << u"\"address\": \"203\\.0\\.113\\.7\""_s;
    // The period has no end, so it reaches into today whenever the watcher started.
    QTest::newRow("since today") << QStringList{u"--history"_s, u"--since=%1"_s.arg(QDate::currentDate().toString(Qt::ISODate))}
                                 << QString() << u"\n  203\\.0\\.113\\.7 "_s;
}

void TestHistoryCommandLine::printed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QString, pattern);

    const Ended ended = run(QStringList{u"--config"_s, iniFile(u"same"_s)} + arguments, display);
    QCOMPARE(ended.errors, QString());
    QCOMPARE(ended.exitCode, 0);
    QVERIFY2(QRegularExpression(pattern).match(ended.output).hasMatch(), qPrintable(ended.output));
    // Printing must not have stopped the watcher that works on the same history.
    QCOMPARE(m_watcher->process().state(), QProcess::Running);
}

void TestHistoryCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown format") << QStringList{u"--format=xml"_s, u"--history"_s}
                                    << u"quorix: Unknown format 'xml': text, csv or json.\n"_s;
    // Has the right shape but names no month; the next row names a real day in the wrong shape.
    QTest::newRow("month 13") << QStringList{u"--since=2026-13-01"_s, u"--history"_s}
                              << u"quorix: Not a date: '2026-13-01' (YYYY-MM-DD).\n"_s;
    QTest::newRow("slashes") << QStringList{u"--history"_s, u"--since=2026/01/01"_s}
                             << u"quorix: Not a date: '2026/01/01' (YYYY-MM-DD).\n"_s;
    // The value itself is valid here and in the next row, so only the missing --history can be the
    // reason for the refusal.
    QTest::newRow("format alone") << QStringList{u"--format=csv"_s} << u"quorix: The option --format goes with --history only.\n"_s;
    QTest::newRow("since alone") << QStringList{u"--since"_s, u"2026-01-01"_s}
                                 << u"quorix: The option --since goes with --history only.\n"_s;
}

void TestHistoryCommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const Ended ended = run(QStringList{u"--config"_s, iniFile(u"same"_s)} + arguments);
    QCOMPARE(ended.exitCode, 2);
    QCOMPARE(ended.output, QString());
    // Compares all of standard error, so exactly one message and the hint are allowed.
    QCOMPARE(ended.errors, error + u"Try 'quorix --help' for more information.\n"_s);
}

// No file yet prints empty lists, and so does a file that a watcher closed before it recorded
// anything; a damaged file is an error. None of them makes a file (not even the write-ahead log
// beside a closed one), and the damaged file keeps its bytes and its name.
void TestHistoryCommandLine::leftAsItWas_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("closedByWatcher");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    const QString emptyLists = u"{\n  \"periods\": [],\n  \"outages\": [],\n  \"unwatched\": []\n}\n"_s;
    QTest::newRow("no file") << u"fresh"_s << false << QByteArray() << 0 << emptyLists;
    QTest::newRow("closed by its watcher") << u"closed"_s << true << QByteArray() << 0 << emptyLists;
    // 19 bytes repeated 300 times give 5700 bytes, more than the 100-byte header of an SQLite
    // file, and they do not start like one.
    QTest::newRow("damaged") << u"damaged"_s << false << QByteArray("no database at all\n").repeated(300) << 1
                             << QString();
}

void TestHistoryCommandLine::leftAsItWas()
{
    QFETCH(QString, name);
    QFETCH(bool, closedByWatcher);
    QFETCH(QByteArray, contents);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    QVERIFY(writeFile(iniFile(name), withoutRouter("[Link]\nURL=" + m_page.url().toUtf8() + '\n')));
    const QString folder = folderOf(iniFile(name));
    const QString history = folder + u"/history.sqlite"_s;
    // Empty contents mean that the test writes no history file and creates no folder for one.
    if (!contents.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(history, contents));
    }
    if (closedByWatcher) {
        // The block ends the life of this object at once, so the file is closed before the folder
        // is listed below.
        const HistoryFile closed(folder, {iniFile(name), 4}, QDateTime::currentDateTime(), [](const QString&) {});
    }
    // Taken after the setup and before the run. A missing folder and an empty one both give an
    // empty list, so existence is kept apart from the names.
    const bool folderThere = QFileInfo::exists(folder);
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const Ended ended = run({u"--config"_s, iniFile(name), u"--history"_s, u"--format=json"_s});
    QCOMPARE(ended.exitCode, exitCode);
    QCOMPARE(ended.output, output);
    if (exitCode == 0) {
        QCOMPARE(ended.errors, QString());
    } else {
        // Exactly one line, so unlike a refused option a damaged file brings no usage hint.
        QVERIFY2(ended.errors.startsWith(u"quorix: "_s) && ended.errors.count(u'\n') == 1, qPrintable(ended.errors));
        QCOMPARE(fileContents(history), contents);
    }
    // Fails if the run created the folder just to look into it.
    QCOMPARE(QFileInfo::exists(folder), folderThere);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

QTEST_GUILESS_MAIN(TestHistoryCommandLine)
#include "tst_historycommandline.moc"
