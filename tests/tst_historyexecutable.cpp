#include "EchoPage.h"
#include "QuorixRun.h"
#include "TestFiles.h"

#include "core/history/HistoryReading.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The history as the built executable writes it, started as a user starts it in portable use:
// quorix.ini beside it, the daily logs and history.sqlite in the working directory.
class TestHistoryExecutable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAndStartedAgain();
    void outageBetweenTwoPeriodsAfterADamagedFile();

private:
    QString executable() const { return m_dir.filePath(u"bin/quorix"_s); }
    QString iniFile() const { return m_dir.filePath(u"bin/quorix.ini"_s); }

    QTemporaryDir m_dir;
};

void TestHistoryExecutable::initTestCase()
{
    QVERIFY(QDir(m_dir.path()).mkdir(u"bin"_s));
    QVERIFY(QFile::copy(QStringLiteral(QUORIX_EXECUTABLE), executable()));
}

// A daily log of an earlier day becomes the past of the new history. Killed with SIGKILL, the
// watcher leaves a whole file; started again after more than two intervals on a new address, the
// old period ends where it was last seen, and the time between is unwatched, not an outage.
void TestHistoryExecutable::killedAndStartedAgain()
{
    const QString workDir = m_dir.filePath(u"work"_s);
    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(writeFile(workDir + u"/260101_Log.txt"_s, "1-1-26 10:00:00: 192.0.2.1\n"));
    EchoPage page("203.0.113.7");
    QVERIFY(writeFile(iniFile(), withoutRouter("[Prog]\nIntervall=10\n[Link]\nURL=" + page.url().toUtf8() + '\n')));
    const HistoryWatcher watcher{iniFile(), 4};

    {
        QuorixRun run(executable(), workDir);
        run.start();
        // The cycle records once it has handed the change on.
        QTRY_COMPARE_WITH_TIMEOUT(readHistory(workDir, watcher).periods.size(), 2, 30000);
        run.process().kill();
        QVERIFY(run.process().waitForFinished(10000));
    }
    // The interval is 10 s: a gap begins after 20 s.
    page.setAnswer("198.51.100.5");
    QTest::qWait(22000);
    {
        QuorixRun run(executable(), workDir);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(readHistory(workDir, watcher).periods.size(), 3, 30000);
    }

    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
        database.setDatabaseName(workDir + u"/history.sqlite"_s);
        QVERIFY(database.open());
        QSqlQuery check(u"PRAGMA integrity_check"_s, database);
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), u"ok"_s);
    }
    QSqlDatabase::removeDatabase(u"check"_s);

    const HistoryRecords records = readHistory(workDir, watcher);
    QCOMPARE(records.periods.size(), 3);
    const HistoryPeriod& imported = records.periods.at(0);
    const HistoryPeriod& killed = records.periods.at(1);
    const HistoryPeriod& current = records.periods.at(2);
    QCOMPARE(imported.address, u"192.0.2.1"_s);
    QCOMPARE(imported.from, QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    QCOMPARE(imported.to, killed.from);
    QVERIFY(!imported.lastSeen.isValid());
    QCOMPARE(killed.address, u"203.0.113.7"_s);
    QVERIFY(killed.lastSeen.isValid());
    QCOMPARE(killed.to, killed.lastSeen);
    QCOMPARE(current.address, u"198.51.100.5"_s);
    QVERIFY(!current.to.isValid());
    QCOMPARE(current.lastSeen, current.from);

    QCOMPARE(records.outages.size(), 0);
    QCOMPARE(records.unwatched.size(), 1);
    QCOMPARE(records.unwatched.first().from, killed.lastSeen);
    QCOMPARE(records.unwatched.first().to, current.from);
    QVERIFY(killed.lastSeen.secsTo(current.from) > 20);
}

// A damaged history file is set aside under a name of its own, with its bytes, and the new file
// records the address, the outage when the page stops answering, and the next address after it.
void TestHistoryExecutable::outageBetweenTwoPeriodsAfterADamagedFile()
{
    const QString workDir = m_dir.filePath(u"damaged"_s);
    QVERIFY(QDir().mkpath(workDir));
    const QByteArray damaged = QByteArray("not a history at all\n").repeated(200);
    QVERIFY(writeFile(workDir + u"/history.sqlite"_s, damaged));
    EchoPage page("203.0.113.7");
    QVERIFY(writeFile(iniFile(), withoutRouter("[Prog]\nIntervall=10\nConfirm=0\n[Link]\nURL=" + page.url().toUtf8() + '\n')));

    QuorixRun run(executable(), workDir);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.standardError().contains(u": 203.0.113.7\n"_s), 30000);
    QVERIFY2(run.standardError().contains(u" war besch\u00E4digt und liegt nun als history.sqlite.damaged-"_s),
             qPrintable(run.standardError()));
    const QStringList aside = QDir(workDir).entryList({u"history.sqlite.damaged-*"_s}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(fileContents(workDir + u"/"_s + aside.first()), damaged);

    page.setAnswer("");
    QTRY_VERIFY_WITH_TIMEOUT(run.standardError().contains(u"E: Keine Internetverbindung.\n"_s), 30000);
    page.setAnswer("198.51.100.5");
    QTRY_VERIFY_WITH_TIMEOUT(run.standardError().contains(u": 198.51.100.5\n"_s), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(readHistory(workDir, {iniFile(), 4}).periods.size(), 2, 10000);

    const HistoryRecords records = readHistory(workDir, {iniFile(), 4});
    QCOMPARE(records.periods.size(), 2);
    QCOMPARE(records.outages.size(), 1);
    QCOMPARE(records.unwatched.size(), 0);
    const HistoryPeriod& first = records.periods.at(0);
    const HistoryOutage& outage = records.outages.at(0);
    const HistoryPeriod& second = records.periods.at(1);
    QCOMPARE(first.address, u"203.0.113.7"_s);
    QCOMPARE(second.address, u"198.51.100.5"_s);
    QVERIFY(first.lastSeen < outage.from);
    QCOMPARE(outage.to, second.from);
    QCOMPARE(first.to, second.from);
    QVERIFY(!second.to.isValid());
}

QTEST_GUILESS_MAIN(TestHistoryExecutable)
#include "tst_historyexecutable.moc"
