/*
 * Feeds made-up cycles to the history recorder, and real ones through the watcher, then reads the
 * stored records back and compares them as short text rows. The recorder tests call record()
 * directly with chosen times, so sleeps, restarts and clock jumps take no real time. The last two
 * tests run a Watcher against an echo page and hand it clock, folder and INI path through
 * WatcherSeams. Recorder and readHistory() meet only in the folder and the watcher's key, so both
 * must get the same pair. Each test works in a temporary folder of its own, which starts out
 * empty.
 */
#include "EchoPage.h"
#include "TestFiles.h"

#include "core/history/DailyLogImport.h"
#include "core/history/HistoryReading.h"
#include "core/history/HistoryRecorder.h"
#include "core/settings/Configuration.h"
#include "core/watch/Watcher.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <atomic>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Local time. Its date and time come back in the texts the tests expect: 260305_Log.txt, the stamp
// 5-3-26 09:00:00 and the ending 260305-090000 of a damaged file's new name. Changing it means
// changing those too.
const QDateTime kStart(QDate(2026, 3, 5), QTime(9, 0, 0));
// INI path and address family together pick out one watcher's records. A test that writes under
// this pair has to read under it as well, or it gets an empty history.
const HistoryWatcher kWatcher{u"/home/u/.config/quorix/quorix.ini"_s, 4};

// The records as rows the tables below spell: times in seconds after kStart, "-" for an empty one.
QString offset(const QDateTime& time)
{
    // An invalid time stands for an end that has not come yet or a sighting that was not stored.
    // Times before kStart give negative numbers, which the rows with a clock set back rely on.
    return time.isValid() ? QString::number(kStart.secsTo(time)) : u"-"_s;
}

QStringList periodRows(const HistoryRecords& records)
{
    // The rows keep the order in which readHistory() returned them, so comparing the lists checks
    // the sorting along with the values.
    QStringList rows;
    for (const HistoryPeriod& period : records.periods)
        rows << u"%1 %2 %3 %4"_s.arg(period.address, offset(period.from), offset(period.to), offset(period.lastSeen));
    return rows;
}

QStringList outageRows(const HistoryRecords& records)
{
    QStringList rows;
    for (const HistoryOutage& outage : records.outages)
        rows << u"%1 %2"_s.arg(offset(outage.from), offset(outage.to));
    return rows;
}

QStringList unwatchedRows(const HistoryRecords& records)
{
    QStringList rows;
    for (const HistorySpan& span : records.unwatched)
        rows << u"%1 %2"_s.arg(offset(span.from), offset(span.to));
    return rows;
}

// The first flag says that an answer came, the second that it is disputed. An undisputed answer
// carries its address; transitions() builds the disputed kind itself, with both flags set and the
// address left empty.
HistoryCycle answeredCycle(const QDateTime& at, const QString& address)
{
    return {at, true, false, address, 0ms};
}

// No answer and no address: consecutive cycles of this kind make up one outage, which begins at
// the first of them.
HistoryCycle failedCycle(const QDateTime& at)
{
    return {at, false, false, {}, 0ms};
}

// The local time zone for one row: the daily logs' stamps are local.
class TimeZoneForRow {
public:
    // Both members are read before the body changes TZ. The separate flag is needed because
    // qgetenv() returns an empty array for an unset variable as well as for an empty one.
    explicit TimeZoneForRow(const QByteArray& zone)
        : m_old(qgetenv("TZ"))
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        // Changing the variable alone is not enough: tzset() makes the C library take over the new
        // zone for the conversions that follow.
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneForRow()
    {
        // Runs also when a failed check leaves the test function early, so one row's zone does not
        // leak into the next. An unset TZ is removed again and not left as an empty string, which
        // would mean another zone.
        if (m_wasSet)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_wasSet;
};
} // namespace

// The history file: what each kind of cycle writes, across restarts, kills and sleeps, the import
// of the daily logs, a damaged file, and the watcher that goes on when the file fails.
class TestHistoryRecord : public QObject {
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void watchersSharingAFolderKeepApart();
    void damagedFileSetAside_data();
    void damagedFileSetAside();
    void importOfDailyLogs_data();
    void importOfDailyLogs();
    void behindTheWatcher_data();
    void behindTheWatcher();
    void heldSinceAcrossARestart_data();
    void heldSinceAcrossARestart();
};

void TestHistoryRecord::transitions_data()
{
    // Handed to record() with each cycle. It is the yardstick for gaps: cycles that far apart
    // count as continuous watching, while a gap of 3600 seconds at an interval of 60 becomes
    // unwatched time.
    QTest::addColumn<int>("interval");  // seconds
    // Each step: "<seconds on the clock> <address>", "-" for a cycle without an answer, "?" for a
    // disputed change; "restart" ends the program cleanly, "kill" without a word.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("periods");  // address, from, to, lastSeen; by their time, oldest first
    QTest::addColumn<QStringList>("outages");
    QTest::addColumn<QStringList>("unwatched");

    // The clock runs 0, 60, 120, 180, 240. The outage spans the first failed cycle to the next
    // answer, 120 to 240. A was last seen at 60, yet its period reaches to 240, because it is held
    // to last until another address is seen.
    QTest::newRow("two periods and the outage between")
        << 60 << QStringList{u"0 A"_s, u"60 A"_s, u"60 -"_s, u"60 -"_s, u"60 B"_s}
        << QStringList{u"A 0 240 60"_s, u"B 240 - 240"_s} << QStringList{u"120 240"_s} << QStringList();
    // The cycles fall at 0, 15, 30 and 45. None is a full minute after the write at 0, so the
    // stored last sighting stays at 0.
    QTest::newRow("quiet cycles wait for a minute")
        << 15 << QStringList{u"0 A"_s, u"15 A"_s, u"15 A"_s, u"15 A"_s} << QStringList{u"A 0 - 0"_s} << QStringList()
        << QStringList();
    // One cycle more than the row above: the fifth falls at 60, exactly a minute after the last
    // write, and that is enough for it to be stored.
    QTest::newRow("a quiet cycle a minute after the last write")
        << 15 << QStringList{u"0 A"_s, u"15 A"_s, u"15 A"_s, u"15 A"_s, u"15 A"_s} << QStringList{u"A 0 - 60"_s}
        << QStringList() << QStringList();
    // The new recorder finds A's open period in the file and carries it on: the cycle at 90 moves
    // the last sighting and opens no second row.
    QTest::newRow("restart on the same address continues the period")
        << 60 << QStringList{u"0 A"_s, u"60 A"_s, u"restart"_s, u"30 A"_s} << QStringList{u"A 0 - 90"_s}
        << QStringList() << QStringList();
    // Unlike a change seen while running, A ends at 60, its last sighting, and not at 90 when B
    // appears: nobody can tell which address held while the program was down. The gap of 30
    // seconds is within the interval, so no unwatched span arises.
    QTest::newRow("restart on a new address ends the period where it was last seen")
        << 60 << QStringList{u"0 A"_s, u"60 A"_s, u"restart"_s, u"30 B"_s}
        << QStringList{u"A 0 60 60"_s, u"B 90 - 90"_s} << QStringList() << QStringList();
    // Failed cycles at 60 and 120, the answer at 150. The time after 120 was not observed, so the
    // outage stops there. A's period stays open across it, since the same address came back.
    QTest::newRow("restart during an outage ends it at its last failed cycle")
        << 60 << QStringList{u"0 A"_s, u"60 -"_s, u"60 -"_s, u"restart"_s, u"30 A"_s} << QStringList{u"A 0 - 150"_s}
        << QStringList{u"60 120"_s} << QStringList();
    // The sightings at 15 and 30 were still waiting for their minute when the program died, so the
    // file knows only the one at 0. Both A's end and the start of the unwatched span therefore
    // fall on 0, and B begins at 30 + 3600 = 3630.
    QTest::newRow("killed, started an hour later: unwatched since the last sighting written")
        << 15 << QStringList{u"0 A"_s, u"15 A"_s, u"15 A"_s, u"kill"_s, u"3600 B"_s}
        << QStringList{u"A 0 0 0"_s, u"B 3630 - 3630"_s} << QStringList() << QStringList{u"0 3630"_s};
    // No restart here: the recorder notices the gap from 60 to 3660 by itself. The address is the
    // same on both sides, so its period runs on over the unwatched span.
    QTest::newRow("the machine slept: unwatched, not an outage")
        << 60 << QStringList{u"0 A"_s, u"60 A"_s, u"3600 A"_s} << QStringList{u"A 0 - 3660"_s} << QStringList()
        << QStringList{u"60 3660"_s};
    // One failed cycle on each side of the gap gives two outages. The first begins and ends at 60,
    // a length of zero, and the second runs from 3660 to the answer at 3720. The hour between them
    // is unwatched.
    QTest::newRow("slept during an outage: it ends at its last failed cycle")
        << 60 << QStringList{u"0 A"_s, u"60 -"_s, u"3600 -"_s, u"60 A"_s} << QStringList{u"A 0 - 3720"_s}
        << QStringList{u"60 60"_s, u"3660 3720"_s} << QStringList{u"60 3660"_s};
    // A's last sighting stays at 0 although cycles ran at 60 and 120: a disputed cycle confirms no
    // address.
    QTest::newRow("disputed cycles: neither a sighting nor an outage")
        << 60 << QStringList{u"0 A"_s, u"60 ?"_s, u"60 ?"_s} << QStringList{u"A 0 - 0"_s} << QStringList()
        << QStringList();
    // Between the sightings at 0 and 240 lie four intervals, but the disputed cycles at 60, 120
    // and 180 show that the program was running. Without counting them, the span would come out as
    // unwatched.
    QTest::newRow("disputed cycles are watched time all the same")
        << 60 << QStringList{u"0 A"_s, u"60 ?"_s, u"60 ?"_s, u"60 ?"_s, u"60 A"_s} << QStringList{u"A 0 - 240"_s}
        << QStringList() << QStringList();
    // The outage that began at 0 stays open after the cycle at 60, because only an undisputed
    // answer proves that the line is back.
    QTest::newRow("a disputed cycle does not end an outage")
        << 60 << QStringList{u"0 -"_s, u"60 ?"_s} << QStringList() << QStringList{u"0 -"_s} << QStringList();
    // The answer comes at 60 - 3600 = -3540, before the outage began. The outage is closed at its
    // own start and A's last sighting stays at 0, so no stored span ends before it begins.
    QTest::newRow("clock steps back during an outage")
        << 60 << QStringList{u"0 A"_s, u"60 -"_s, u"-3600 A"_s} << QStringList{u"A 0 - 0"_s}
        << QStringList{u"60 60"_s} << QStringList();
    // B starts at -3600, earlier than the period it follows. A is closed at 0 instead of at a time
    // before its start, and the rows are sorted by time, so B comes first.
    QTest::newRow("clock steps back on a change")
        << 60 << QStringList{u"0 A"_s, u"-3600 B"_s} << QStringList{u"B -3600 - -3600"_s, u"A 0 0 0"_s}
        << QStringList() << QStringList();
    // The same address at -3600 continues the open period found in the file. Its start and last
    // sighting are not moved back.
    QTest::newRow("clock steps back across a restart")
        << 60 << QStringList{u"0 A"_s, u"restart"_s, u"-3600 A"_s} << QStringList{u"A 0 - 0"_s} << QStringList()
        << QStringList();
}

// The file is read while the last recorder still holds it, as a kill would leave it.
void TestHistoryRecord::transitions()
{
    QFETCH(int, interval);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, periods);
    QFETCH(QStringList, outages);
    QFETCH(QStringList, unwatched);

    QTemporaryDir dir;
    QStringList log;
    // Used for the first recorder and after each restart or kill, with the same folder and key, so
    // the next one picks up the file its forerunner left.
    const auto makeRecorder = [&] {
        return std::make_unique<HistoryRecorder>(dir.path(), kWatcher, [&log](const QString& line) { log << line; });
    };
    auto recorder = makeRecorder();
    QDateTime clock = kStart;
    bool first = true;
    for (const QString& step : std::as_const(steps)) {
        if (step == u"restart"_s || step == u"kill"_s) {
            // Only a clean end calls finish(). For a kill the recorder is replaced without it, so
            // what it had not yet stored is lost.
            if (step == u"restart"_s)
                recorder->finish();
            // The new recorder is built before the assignment destroys the old one, so for a
            // moment both exist on the same folder.
            recorder = makeRecorder();
            continue;
        }
        // Splits at the first space: "-3600 B" gives -3600 and "B", "60 -" gives 60 and "-".
        const QString seconds = step.section(u' ', 0, 0);
        const QString what = step.section(u' ', 1);
        // The first step runs at kStart and its number is ignored. Each later number is added to
        // the clock, across restarts too, since the clock belongs to the test and not to the
        // recorder.
        if (!first)
            clock = clock.addSecs(seconds.toInt());
        first = false;
        if (what == u"-"_s)
            recorder->record(failedCycle(clock), std::chrono::seconds(interval));
        else if (what == u"?"_s)
            recorder->record({clock, true, true, {}, 0ms}, std::chrono::seconds(interval));
        else
            recorder->record(answeredCycle(clock, what), std::chrono::seconds(interval));
    }

    const HistoryRecords records = readHistory(dir.path(), kWatcher);
    QCOMPARE(periodRows(records), periods);
    QCOMPARE(outageRows(records), outages);
    QCOMPARE(unwatchedRows(records), unwatched);
    // A complaint from any of the recorders, the replaced ones included, fails the row even if the
    // records match.
    QCOMPARE(log, QStringList());
}

// The INI file and the family tell whose records they are.
void TestHistoryRecord::watchersSharingAFolderKeepApart()
{
    QTemporaryDir dir;
    // The first two pairs differ only in the INI path, the first and third only in the family, so
    // each half of the key is shown to count by itself.
    const QList<std::pair<HistoryWatcher, QString>> watchers{
        {{u"/srv/a.ini"_s, 4}, u"203.0.113.7"_s},
        {{u"/srv/b.ini"_s, 4}, u"198.51.100.5"_s},
        {{u"/srv/a.ini"_s, 6}, u"2001:db8::7"_s},
    };
    QStringList log;
    std::vector<std::unique_ptr<HistoryRecorder>> recorders;
    for (const auto& [watcher, address] : watchers)
        recorders.push_back(
            std::make_unique<HistoryRecorder>(dir.path(), watcher, [&log](const QString& line) { log << line; }));
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (qsizetype i = 0; i < watchers.size(); ++i) {
            // The watcher's index shifts its cycles by a second: watcher 0 runs at 0, 60, 120,
            // watcher 1 at 1, 61, 121 and watcher 2 at 2, 62, 122. A record that ended up with the
            // wrong watcher shows in its times.
            const QDateTime at = kStart.addSecs(60 * cycle + i);
            // Only the second watcher loses its line in the second cycle.
            if (i == 1 && cycle == 1)
                recorders[i]->record(failedCycle(at), 60s);
            else
                recorders[i]->record(answeredCycle(at, watchers.at(i).second), 60s);
        }
    }
    // Destroyed before the log is checked, so that a line written while closing is caught as well.
    recorders.clear();
    QCOMPARE(log, QStringList());

    QCOMPARE(periodRows(readHistory(dir.path(), watchers.at(0).first)), QStringList{u"203.0.113.7 0 - 120"_s});
    const HistoryRecords second = readHistory(dir.path(), watchers.at(1).first);
    QCOMPARE(periodRows(second), QStringList{u"198.51.100.5 1 - 121"_s});
    // The failed cycle at 61 and the answer at 121 belong to watcher 1 alone. The neighbours
    // answered in between, and their answers must not end its outage.
    QCOMPARE(outageRows(second), QStringList{u"61 121"_s});
    const HistoryRecords third = readHistory(dir.path(), watchers.at(2).first);
    QCOMPARE(periodRows(third), QStringList{u"2001:db8::7 2 - 122"_s});
    QCOMPARE(outageRows(third), QStringList());
    // A key that nobody recorded under gives an empty history, although the file holds records of
    // three others.
    QCOMPARE(periodRows(readHistory(dir.path(), {u"/srv/c.ini"_s, 4})), QStringList());
}

void TestHistoryRecord::damagedFileSetAside_data()
{
    QTest::addColumn<bool>("nameTaken");  // a file of the name it would be set aside as is there

    QTest::newRow("set aside, a new file begins with the daily logs") << false;
    QTest::newRow("its name taken: nothing overwritten") << true;
}

void TestHistoryRecord::damagedFileSetAside()
{
    QFETCH(bool, nameTaken);

    QTemporaryDir dir;
    // 5700 bytes of plain text, so the file is neither empty nor a database.
    const QByteArray garbage = QByteArray("no database at all\n").repeated(300);
    // The time in the name is kStart, the time of the first cycle recorded below.
    const QString aside = dir.filePath(u"history.sqlite.damaged-260305-090000"_s);
    QVERIFY(writeFile(dir.filePath(u"history.sqlite"_s), garbage));
    if (nameTaken)
        QVERIFY(writeFile(aside, "older"));
    // Lies a day before the first cycle. It shows that the file started in place of the damaged
    // one takes in the daily logs again.
    QVERIFY(writeFile(dir.filePath(u"260304_Log.txt"_s), "4-3-26 08:00:00: 192.0.2.1\n"));

    QStringList log;
    {
        // The block ends the recorder before the files are looked at. Two cycles are recorded so
        // that a line repeated with each cycle would be noticed by the count below.
        HistoryRecorder recorder(dir.path(), kWatcher, [&log](const QString& line) { log << line; });
        recorder.record(answeredCycle(kStart, u"203.0.113.7"_s), 60s);
        recorder.record(answeredCycle(kStart.addSecs(60), u"203.0.113.7"_s), 60s);
    }

    QCOMPARE(log.size(), 1);
    if (nameTaken) {
        // The "E: " prefix marks a failure, here that the damaged file could not be moved. Both
        // files have to keep their bytes: neither the older copy nor the unreadable history may be
        // overwritten.
        QVERIFY2(log.first().startsWith(u"E: Verlauf: "_s), qPrintable(log.first()));
        QCOMPARE(fileContents(aside), QByteArray("older"));
        QCOMPARE(fileContents(dir.filePath(u"history.sqlite"_s)), garbage);
        return;
    }
    QVERIFY2(log.first().startsWith(u"Verlauf: "_s) && log.first().contains(u"history.sqlite.damaged-260305-090000"_s),
             qPrintable(log.first()));
    QCOMPARE(fileContents(aside), garbage);
    const HistoryRecords records = readHistory(dir.path(), kWatcher);
    // The daily log's period held until a cycle saw another address.
    QCOMPARE(periodRows(records), (QStringList{u"192.0.2.1 -90000 0 -"_s, u"203.0.113.7 0 - 60"_s}));
}

void TestHistoryRecord::importOfDailyLogs_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("family");
    QTest::addColumn<QStringList>("files");     // "<name>|<contents>"
    QTest::addColumn<QStringList>("expected");  // "<address> <from> <to>", UTC, "-" while it holds

    QTest::newRow("one line") << QByteArray("UTC") << 4 << QStringList{u"260305_Log.txt|5-3-26 09:07:03: 203.0.113.7\n"_s}
                              << QStringList{u"203.0.113.7 2026-03-05T09:07:03Z -"_s};
    // The second line repeats the address and adds nothing; the third ends the period at its own
    // stamp. Text after the address and a carriage return before the line end must not disturb the
    // reading.
    QTest::newRow("the same address merges, another ends the period")
        << QByteArray("UTC") << 4
        << QStringList{u"260305_Log.txt|5-3-26 09:07:03: 203.0.113.7\n5-3-26 10:00:00: 203.0.113.7 uptime 4\r\n"
                       "5-3-26 11:30:00: 198.51.100.5\n"_s}
        << QStringList{u"203.0.113.7 2026-03-05T09:07:03Z 2026-03-05T11:30:00Z"_s,
                       u"198.51.100.5 2026-03-05T11:30:00Z -"_s};
    // The April file is written first, so the order comes from the names and not from when the
    // files were made. The last two names do not fit the pattern and their addresses must not turn
    // up.
    QTest::newRow("files in the order of their names, other files left out")
        << QByteArray("UTC") << 4
        << QStringList{u"260401_Log.txt|1-4-26 00:00:01: 198.51.100.5\n"_s, u"260331_Log.txt|31-3-26 23:59:59: 203.0.113.7\n"_s,
                       u"notes_Log.txt|1-1-26 00:00:00: 192.0.2.99\n"_s, u"260330_Log.txt.bak|30-3-26 12:00:00: 192.0.2.98\n"_s}
        << QStringList{u"203.0.113.7 2026-03-31T23:59:59Z 2026-04-01T00:00:01Z"_s,
                       u"198.51.100.5 2026-04-01T00:00:01Z -"_s};
    QTest::newRow("lines without an address or a stamp skipped")
        << QByteArray("UTC") << 4
        << QStringList{u"260305_Log.txt|5-3-26 09:00:00: 203.0.113.7\n\nnoise\n5-3-26 09:30:00: Wartung\n"
                       "5-3-26 09:40:00: 2001:db8::7\n31-2-26 10:00:00: 198.51.100.5\n5-3-26 10:00:00: 203.0.113.7\n"_s}
        << QStringList{u"203.0.113.7 2026-03-05T09:00:00Z -"_s};
    // The address is also brought into its usual lower-case form, so that it compares equal to the
    // same address written otherwise.
    QTest::newRow("an IPv6 watcher takes its own family")
        << QByteArray("UTC") << 6
        << QStringList{u"260305_Log.txt|5-3-26 09:00:00: 203.0.113.7\n5-3-26 09:40:00: 2001:DB8::7\n"_s}
        << QStringList{u"2001:db8::7 2026-03-05T09:40:00Z -"_s};
    // Berlin is at UTC+1 in March, so 09:07:03 becomes 08:07:03Z.
    QTest::newRow("stamps in local time")
        << QByteArray("Europe/Berlin") << 4 << QStringList{u"260305_Log.txt|5-3-26 09:07:03: 203.0.113.7\n"_s}
        << QStringList{u"203.0.113.7 2026-03-05T08:07:03Z -"_s};
    // 02:30 came twice on 25 October 2026: first in summer time (UTC+2), then in winter time.
    QTest::newRow("the repeated hour at the end of summer time: the first one")
        << QByteArray("Europe/Berlin") << 4
        << QStringList{u"261025_Log.txt|25-10-26 02:30:00: 203.0.113.7\n25-10-26 03:30:00: 198.51.100.5\n"_s}
        << QStringList{u"203.0.113.7 2026-10-25T00:30:00Z 2026-10-25T02:30:00Z"_s,
                       u"198.51.100.5 2026-10-25T02:30:00Z -"_s};
}

void TestHistoryRecord::importOfDailyLogs()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, family);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    // Has to stand before the import, which reads the stamps as local time, and lives until the
    // function ends, so the conversions to UTC below use the same zone.
    const TimeZoneForRow timeZone(zone);
    QTemporaryDir dir;
    for (const QString& file : std::as_const(files))
        QVERIFY(writeFile(dir.filePath(file.section(u'|', 0, 0)), file.section(u'|', 1).toUtf8()));

    QStringList periods;
    // Tests the import by itself, without recorder or history file. Output in UTC lets rows of
    // different zones be compared with fixed texts.
    for (const ImportedPeriod& period : importDailyLogs(dir.path(), family)) {
        periods << u"%1 %2 %3"_s.arg(period.address, period.from.toUTC().toString(Qt::ISODate),
                                     period.to.isValid() ? period.to.toUTC().toString(Qt::ISODate) : u"-"_s);
    }
    QCOMPARE(periods, expected);
}

void TestHistoryRecord::behindTheWatcher_data()
{
    QTest::addColumn<QByteArray>("progKeys");
    QTest::addColumn<bool>("folderUsable");
    QTest::addColumn<bool>("recorded");

    QTest::newRow("history on, as without the key") << QByteArray() << true << true;
    // With the key off the daily log is still written. The test checks for that file, so a missing
    // history cannot be put down to an unused folder.
    QTest::newRow("History=0 writes no file") << QByteArray("History=0\n") << true << false;
    QTest::newRow("a folder that cannot be made: one line, the watch goes on") << QByteArray() << false << false;
}

// The real watcher with its cycle's thread, on an echo page: History=0 read from the INI file, and
// a history that cannot be written costs one "E: " line while the cycles and their change
// handling go on.
void TestHistoryRecord::behindTheWatcher()
{
    QFETCH(QByteArray, progKeys);
    QFETCH(bool, folderUsable);
    QFETCH(bool, recorded);

    QTemporaryDir dir;
    const EchoPage page("203.0.113.7");
    const QString iniFile = dir.filePath(u"quorix.ini"_s);
    // The extra keys must come before the [Link] header, since an INI key belongs to the section
    // above it.
    QVERIFY(writeFile(iniFile, "[Prog]\nIntervall=60\n" + progKeys + "[Link]\nURL=" + page.url().toUtf8() + '\n'));
    // Below a plain file no folder can be made, not even by root.
    QVERIFY(writeFile(dir.filePath(u"plain"_s), "x"));
    const QString folder = dir.filePath(folderUsable ? u"state"_s : u"plain/state"_s);

    WatcherSeams seams;
    seams.askRouter = false;
    // The clock stands still, so both cycles fall on kStart and the expected period is "0 - 0".
    seams.now = [] { return kStart; };
    seams.dailyLogFolder = folder;
    seams.iniFile = iniFile;
    QStringList log;
    {
        Watcher watcher(seams);
        connect(&watcher, &Watcher::logEntry, this, [&log](const QString& line) { log << line; });
        // Created before start(), so the first cycle's signal cannot be missed. Each wait() below
        // returns at the next signal, hence one for the start and one for the query.
        QSignalSpy ended(&watcher, &Watcher::cycleEnded);
        watcher.start(readConfiguration(iniFile, false, {}, [](const QString&) {}));
        QVERIFY(ended.wait(20000));
        watcher.queryNow();
        QVERIFY(ended.wait(20000));
        // Holds for the unusable folder as well: failing to write the history must not turn an
        // answered cycle into a failed one.
        for (const QList<QVariant>& cycle : std::as_const(ended))
            QVERIFY(cycle.at(0).value<CycleOutcome>().answered);
    }

    QVERIFY2(log.contains(u"5-3-26 09:00:00: 203.0.113.7"_s), qPrintable(log.join(u'\n')));
    // Two cycles ran, yet an unusable folder gives a single line about the history.
    QCOMPARE(log.filter(u"Verlauf"_s).size(), folderUsable ? 0 : 1);
    if (!folderUsable)
        QVERIFY2(log.filter(u"Verlauf"_s).first().startsWith(u"E: Verlauf: "_s), qPrintable(log.join(u'\n')));
    QCOMPARE(QFile::exists(folder + u"/history.sqlite"_s), recorded);
    // The key is the INI path passed in the seams together with family 4, not kWatcher.
    if (recorded)
        QCOMPARE(periodRows(readHistory(folder, {iniFile, 4})), QStringList{u"203.0.113.7 0 - 0"_s});
    else if (folderUsable)
        QVERIFY(QFile::exists(folder + u"/260305_Log.txt"_s));
}

void TestHistoryRecord::heldSinceAcrossARestart_data()
{
    QTest::addColumn<QByteArray>("progKeys");
    QTest::addColumn<QByteArrayList>("answersBefore");  // one a minute from kStart; empty: the line lost
    QTest::addColumn<QByteArray>("answerAfter");        // two hours after kStart, by a new watcher
    QTest::addColumn<int>("since");                     // seconds after kStart
    QTest::addColumn<bool>("online");

    // Seen at 0 and 60, then again at 7200: the period goes on, so "since" is 0 and the change at
    // 7260 ends a span of 7260 seconds.
    QTest::newRow("same address: since its period began")
        << QByteArray() << QByteArrayList{"203.0.113.7", "203.0.113.7"} << QByteArray("203.0.113.7") << 0 << true;
    // The new address was first seen at 7200, so the next change ends a span of only 60 seconds.
    QTest::newRow("new address: since this start")
        << QByteArray() << QByteArrayList{"203.0.113.7"} << QByteArray("203.0.113.8") << 7200 << true;
    // The outage began at 60 and still lasts at 7200. The answer at 7260 ends it after 7200
    // seconds, reported through connectionBack.
    QTest::newRow("line still down: since the outage began")
        << QByteArray() << QByteArrayList{"203.0.113.7", ""} << QByteArray() << 60 << false;
    // The address is the one from before, but an outage lay between and its end was not watched,
    // so the count starts anew at 7200.
    QTest::newRow("line down before, back now: since this start")
        << QByteArray() << QByteArrayList{"203.0.113.7", ""} << QByteArray("203.0.113.7") << 7200 << true;
    // Without a history the new watcher has nothing to look back on, even though the address did
    // not change.
    QTest::newRow("History=0: since this start")
        << QByteArray("History=0\n") << QByteArrayList{"203.0.113.7"} << QByteArray("203.0.113.7") << 7200 << true;
}

// Two runs of the real watcher on one folder and INI file: what the tray shows as "seit" after the
// restart, and the span that the next change ends, as the notification names it.
void TestHistoryRecord::heldSinceAcrossARestart()
{
    QFETCH(QByteArray, progKeys);
    QFETCH(QByteArrayList, answersBefore);
    QFETCH(QByteArray, answerAfter);
    QFETCH(int, since);
    QFETCH(bool, online);

    QTemporaryDir dir;
    EchoPage page;
    const QString iniFile = dir.filePath(u"quorix.ini"_s);
    QVERIFY(writeFile(iniFile, "[Prog]\nIntervall=60\n" + progKeys + "[Link]\nURL=" + page.url().toUtf8() + '\n'));
    // Declared before the watchers, because the seams keep a reference to it and it has to outlive
    // them both.
    std::atomic<qint64> clock = 0;  // seconds after kStart, read in the cycle's thread
    WatcherSeams seams;
    seams.askRouter = false;
    seams.now = [&clock] { return kStart.addSecs(clock); };
    seams.dailyLogFolder = dir.filePath(u"state"_s);
    seams.iniFile = iniFile;
    const Configuration settings = readConfiguration(iniFile, false, {}, [](const QString&) {});

    // The first cycle of a watcher comes with its start.
    const auto runOneCycle = [&](Watcher& watcher, const QByteArray& answer, qint64 at, bool first) {
        page.setAnswer(answer);
        clock = at;
        QSignalSpy ended(&watcher, &Watcher::cycleEnded);
        if (first)
            watcher.start(settings);
        else
            watcher.queryNow();
        return ended.wait(20000);
    };
    {
        // The block destroys the first watcher before the second is built, so the second knows
        // only what was left in the folder.
        Watcher before(seams);
        for (qsizetype i = 0; i < answersBefore.size(); ++i)
            QVERIFY(runOneCycle(before, answersBefore.at(i), 60 * i, i == 0));
    }

    Watcher after(seams);
    // No expected span is negative, so -1 left standing shows that neither signal came.
    qint64 ended = -1;  // the span the next answer ends, as the desktop is told it
    connect(&after, &Watcher::addressHandedOn, this,
            [&ended](const QString& previous, const QString&, std::chrono::seconds held) {
                // Without a previous address nothing has ended, so such a call leaves the value
                // alone.
                if (!previous.isEmpty())
                    ended = held.count();
            });
    connect(&after, &Watcher::connectionBack, this,
            [&ended](const QString&, std::chrono::seconds gone) { ended = gone.count(); });
    QVERIFY(runOneCycle(after, answerAfter, 7200, true));
    QCOMPARE(after.state().since, kStart.addSecs(since));
    QCOMPARE(after.state().online, online);

    // This address differs from those used before, so it ends either the period or the outage that
    // was current. Whatever the first cycle may have put into the variable is overwritten here.
    QVERIFY(runOneCycle(after, "198.51.100.5", 7260, false));
    QCOMPARE(ended, qint64(7260 - since));
}

// No widgets are needed, but the signal spies wait in an event loop, which the core application
// provides.
QTEST_GUILESS_MAIN(TestHistoryRecord)
#include "tst_historyrecord.moc"
