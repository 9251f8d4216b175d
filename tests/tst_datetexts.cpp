/*
 * Checks the date, time, log file name and German duration texts against fixed expected strings.
 * Qt Test runs each _data slot first, then the slot of the same name once per row, so a new case
 * needs only a new row. The moments are constants, so no result depends on the clock.
 */
#include "core/watch/DateTexts.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDateTexts : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void durations_data();
    void durations();
};

void TestDateTexts::texts_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("fileName");

    // The stamp leaves day and month unpadded, while the file name pads them and puts the year
    // first, so names sort by date within a century.
    QTest::newRow("no leading zero on day and month")
        << QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)) << u"5-3-26 09:07:03"_s << u"09:07:03"_s << u"260305_Log.txt"_s;
    QTest::newRow("two-digit day and month")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << u"31-12-26 23:59:59"_s << u"23:59:59"_s
        << u"261231_Log.txt"_s;
    // Just two digits of the year are kept: 2105 gives 05, as 2005 would.
    QTest::newRow("year with leading zero")
        << QDateTime(QDate(2105, 1, 1), QTime(0, 0, 0)) << u"1-1-05 00:00:00"_s << u"00:00:00"_s << u"050101_Log.txt"_s;
}

void TestDateTexts::texts()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, stamp);
    QFETCH(QString, time);
    QFETCH(QString, fileName);
    QCOMPARE(queryStamp(moment), stamp);
    QCOMPARE(timeOfDay(moment), time);
    QCOMPARE(dailyLogFileName(moment.date()), fileName);
}

void TestDateTexts::durations_data()
{
    // Qt Test requires a value's type to match its column, hence the qint64 casts in the rows.
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("clock stepped back") << qint64(-90) << u"unter 1 Min."_s;
    QTest::newRow("no time") << qint64(0) << u"unter 1 Min."_s;
    QTest::newRow("seconds below a minute") << qint64(59) << u"unter 1 Min."_s;
    QTest::newRow("one minute") << qint64(60) << u"1 Min."_s;
    QTest::newRow("minutes cut down, not rounded") << qint64(12 * 60 + 59) << u"12 Min."_s;
    QTest::newRow("last minute of the first hour") << qint64(3599) << u"59 Min."_s;
    QTest::newRow("one hour even") << qint64(3600) << u"1 Std. 0 Min."_s;
    QTest::newRow("hours and minutes") << qint64(23 * 3600 + 59 * 60 + 59) << u"23 Std. 59 Min."_s;
    // 97140 s less one day leaves 10740 s, or 2 h 59 min; the minutes are dropped, not rounded up
    // to 3 Std.
    QTest::newRow("one day: singular") << qint64(24 * 3600 + 2 * 3600 + 59 * 60) << u"1 Tag 2 Std."_s;
    QTest::newRow("days and hours, minutes dropped") << qint64(3 * 86400 + 4 * 3600 + 30 * 60) << u"3 Tage 4 Std."_s;
    QTest::newRow("a year") << qint64(365 * 86400) << u"365 Tage 0 Std."_s;
}

void TestDateTexts::durations()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(durationText(std::chrono::seconds(seconds)), text);
}

QTEST_GUILESS_MAIN(TestDateTexts)
#include "tst_datetexts.moc"
