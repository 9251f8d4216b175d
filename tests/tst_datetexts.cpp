#include "core/watch/DateTexts.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDateTexts : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
};

void TestDateTexts::texts_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("no leading zero on day and month")
        << QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)) << u"5-3-26 09:07:03"_s << u"09:07:03"_s << u"260305_Log.txt"_s;
    QTest::newRow("two-digit day and month")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << u"31-12-26 23:59:59"_s << u"23:59:59"_s
        << u"261231_Log.txt"_s;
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

QTEST_GUILESS_MAIN(TestDateTexts)
#include "tst_datetexts.moc"
