/*
 * Builds history records in memory and checks the figures that summarizeHistory() draws from them:
 * the usual hour of a change, changes per month, the longest period and the recent downtime. The
 * current time is passed in as kNow, so limits such as 60 or 30 days fall on fixed dates. No file
 * and no recorder takes part.
 */
#include "core/history/HistorySummary.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kNow(QDate(2026, 12, 17), QTime(12, 0));

// Periods that follow each other, one beginning at each of the given local times.
HistoryRecords periodsFrom(const QList<QDateTime>& starts)
{
    HistoryRecords records;
    // Each period ends where the next begins, and the last stays open. Addresses are numbered from
    // 1, so the third start belongs to 203.0.113.3.
    for (qsizetype i = 0; i < starts.size(); ++i) {
        records.periods.append({u"203.0.113.%1"_s.arg(i + 1), starts.at(i),
                                i + 1 < starts.size() ? starts.at(i + 1) : QDateTime(), {}});
    }
    return records;
}

QDateTime at(int daysAgo, int hour, int minute = 0)
{
    // Goes back by calendar days and then sets the time, so the local hour stays as given even
    // across a change to or from summer time.
    return QDateTime(kNow.date().addDays(-daysAgo), QTime(hour, minute));
}
} // namespace

class TestHistorySummary : public QObject {
    Q_OBJECT

private slots:
    void usualHour_data();
    void usualHour();
    void changesPerMonthLongestPeriodAndDowntime();
};

void TestHistorySummary::usualHour_data()
{
    QTest::addColumn<QList<QDateTime>>("starts");  // the first period opens no change
    QTest::addColumn<int>("hour");                 // -1: none

    QTest::newRow("three nights at four") << QList{at(90, 0), at(30, 4, 2), at(20, 4, 59), at(10, 4, 30)} << 4;
    // Two of three changes are more than half, which is enough.
    QTest::newRow("two of three at four") << QList{at(90, 0), at(30, 4), at(20, 4), at(10, 17)} << 4;
    // Two of four changes are exactly half, so no hour is named.
    QTest::newRow("half is not more than half") << QList{at(90, 0), at(30, 4), at(20, 4), at(10, 17), at(5, 9)} << -1;
    QTest::newRow("two changes are too few") << QList{at(90, 0), at(30, 4), at(20, 4)} << -1;
    // Three changes are left, at 9, 13 and 4 o'clock, and none has a majority. If the older ones
    // counted, four of six would fall at four and the answer would be 4.
    QTest::newRow("older than 60 days do not count")
        << QList{at(90, 0), at(80, 4), at(70, 4), at(61, 4), at(10, 9), at(5, 13), at(3, 4)} << -1;
}

void TestHistorySummary::usualHour()
{
    QFETCH(QList<QDateTime>, starts);
    QFETCH(int, hour);
    const HistorySummary summary = summarizeHistory(periodsFrom(starts), kNow);
    // -1 is no hour of the day, so it can stand for "none" in the table.
    QCOMPARE(summary.usualChangeHour.value_or(-1), hour);
}

void TestHistorySummary::changesPerMonthLongestPeriodAndDowntime()
{
    HistoryRecords records = periodsFrom({QDateTime(QDate(2026, 8, 30), QTime(10, 0)),
                                          QDateTime(QDate(2026, 9, 2), QTime(4, 0)),
                                          QDateTime(QDate(2026, 9, 20), QTime(4, 0)),
                                          QDateTime(QDate(2026, 11, 20), QTime(4, 0)),
                                          QDateTime(QDate(2026, 12, 16), QTime(4, 0))});
    // One outage half before the last 30 days, one within, one still lasting.
    records.outages = {{kNow.addDays(-30).addSecs(-3600), kNow.addDays(-30).addSecs(3600)},
                       {kNow.addDays(-3), kNow.addDays(-3).addSecs(600)},
                       {kNow.addSecs(-1800), {}}};
    const HistorySummary summary = summarizeHistory(records, kNow);

    // October had no change and still counts.
    QList<std::pair<QDate, int>> months;
    for (const HistorySummary::MonthChanges& month : summary.changesPerMonth)
        months.append({month.month, month.changes});
    // The period from August opens the records and is no change, so the list starts with
    // September.
    QCOMPARE(months, (QList<std::pair<QDate, int>>{
                         {QDate(2026, 9, 1), 2}, {QDate(2026, 10, 1), 0}, {QDate(2026, 11, 1), 1}, {QDate(2026, 12, 1), 1}}));
    // Ends the test if there is no longest period, before the lines below look into it.
    QVERIFY(summary.longestPeriod);
    QCOMPARE(summary.longestPeriod->address, u"203.0.113.3"_s);
    // Worked out with secsTo() and not as a fixed number of days, because in some zones summer
    // time ends between the two dates and adds an hour.
    QCOMPARE(summary.longestHeld, std::chrono::seconds(QDateTime(QDate(2026, 9, 20), QTime(4, 0)).secsTo(
                                                           QDateTime(QDate(2026, 11, 20), QTime(4, 0)))));
    // The first outage lasted two hours, but only the 3600 seconds inside the 30 days count. The
    // last one adds the 1800 seconds up to kNow.
    QCOMPARE(summary.downtimeLast30Days, std::chrono::seconds(3600 + 600 + 1800));
}

QTEST_GUILESS_MAIN(TestHistorySummary)
#include "tst_historysummary.moc"
