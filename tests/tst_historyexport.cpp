/*
 * Compares the export of one fixed set of records with complete expected texts, character by
 * character. Each row names a format, a first day and the text; exported() filters the records
 * with historySince() when a day is given and passes them to exportHistory(). The times are built
 * in UTC and expected in Berlin time, so the zone set in initTestCase must be in force before any
 * row is built.
 */
#include "core/history/HistoryExport.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

// The history as --history prints it: text, CSV and JSON, in local time (Berlin here, so that
// winter and summer give two offsets), and the records that reach past a day.
class TestHistoryExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exported_data();
    void exported();
};

namespace {
QDateTime utc(int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// An imported period (no lastSeen), an ended one, the current one on IPv6; an outage that ended
// and one that lasts; a span that ends exactly at midnight of 1 July in Berlin.
HistoryRecords fixedHistory()
{
    HistoryRecords records;
    // An empty {} is an invalid QDateTime and stands for a time that is missing: no lastSeen in
    // the first period, no end in the third. Each period begins at the moment the one before it
    // ends.
    records.periods = {
        {u"192.0.2.1"_s, utc(1, 1, 9, 0), utc(3, 1, 12, 0), {}},
        {u"203.0.113.7"_s, utc(3, 1, 12, 0), utc(7, 1, 8, 0, 5), utc(6, 30, 20, 0)},
        {u"2001:db8::1"_s, utc(7, 1, 8, 0, 5), {}, utc(7, 2, 10, 0)},
    };
    records.outages = {{utc(2, 10, 3, 0), utc(2, 10, 3, 12)}, {utc(7, 2, 10, 1), {}}};
    // Starts at the lastSeen of the second period and lies within that period, which ends only on
    // 1 July at 08:00:05 UTC.
    records.unwatched = {{utc(6, 30, 20, 0), utc(6, 30, 22, 0)}};
    return records;
}
} // namespace

void TestHistoryExport::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed TZ. Qt Test calls initTestCase before the data
    // functions, so the last row, which exports while the table is being built, gets Berlin time
    // as well.
    tzset();
    // 09:00 UTC in January must be one hour ahead in Berlin. If the zone did not take effect, this
    // fails and Qt Test skips the rows instead of reporting each as a wrong text.
    QCOMPARE(utc(1, 1, 9, 0).toLocalTime().offsetFromUtc(), 3600);
}

void TestHistoryExport::exported_data()
{
    QTest::addColumn<HistoryFormat>("format");
    QTest::addColumn<QDate>("since");
    QTest::addColumn<QString>("expected");

    // A null QDate means no filter. Missing times are written as null, not left out.
    QTest::newRow("json") << HistoryFormat::Json << QDate() << uR"({
  "periods": [
    {"address": "192.0.2.1", "from": "2026-01-01T10:00:00+01:00", "to": "2026-03-01T13:00:00+01:00", "lastSeen": null},
    {"address": "203.0.113.7", "from": "2026-03-01T13:00:00+01:00", "to": "2026-07-01T10:00:05+02:00", "lastSeen": "2026-06-30T22:00:00+02:00"},
    {"address": "2001:db8::1", "from": "2026-07-01T10:00:05+02:00", "to": null, "lastSeen": "2026-07-02T12:00:00+02:00"}
  ],
  "outages": [
    {"from": "2026-02-10T04:00:00+01:00", "to": "2026-02-10T04:12:00+01:00"},
    {"from": "2026-07-02T12:01:00+02:00", "to": null}
  ],
  "unwatched": [
    {"from": "2026-06-30T22:00:00+02:00", "to": "2026-07-01T00:00:00+02:00"}
  ]
}
)"_s;
    // Every line has five fields. An outage has neither address nor lastSeen, so the one that
    // still lasts ends in two commas after its start.
    QTest::newRow("csv") << HistoryFormat::Csv << QDate() << uR"(kind,address,from,to,lastSeen
period,192.0.2.1,2026-01-01T10:00:00+01:00,2026-03-01T13:00:00+01:00,
period,203.0.113.7,2026-03-01T13:00:00+01:00,2026-07-01T10:00:05+02:00,2026-06-30T22:00:00+02:00
period,2001:db8::1,2026-07-01T10:00:05+02:00,,2026-07-02T12:00:00+02:00
outage,,2026-02-10T04:00:00+01:00,2026-02-10T04:12:00+01:00,
outage,,2026-07-02T12:01:00+02:00,,
unwatched,,2026-06-30T22:00:00+02:00,2026-07-01T00:00:00+02:00,
)"_s;
    // Columns are as wide as their longest entry plus two blanks: the longest address has 11
    // characters, so "von" starts 13 after "Adresse". The imported period, without lastSeen, ends
    // after its "bis" with no trailing blanks.
    QTest::newRow("text") << HistoryFormat::Text << QDate() << uR"(Adressen
  Adresse      von                  bis                  zuletzt gesehen
  192.0.2.1    01.01.2026 10:00:00  01.03.2026 13:00:00
  203.0.113.7  01.03.2026 13:00:00  01.07.2026 10:00:05  30.06.2026 22:00:00
  2001:db8::1  01.07.2026 10:00:05  jetzt                02.07.2026 12:00:00

Ausfälle
  von                  bis
  10.02.2026 04:00:00  10.02.2026 04:12:00
  02.07.2026 12:01:00  jetzt

Nicht überwacht
  von                  bis
  30.06.2026 22:00:00  01.07.2026 00:00:00
)"_s;
    // The unwatched span ends at the first moment of 1 July in Berlin (22:00 UTC): it reaches
    // into that day, but not into the next.
    QTest::newRow("since the day a span ends at its midnight") << HistoryFormat::Csv << QDate(2026, 7, 1)
                                                               << uR"(kind,address,from,to,lastSeen
period,203.0.113.7,2026-03-01T13:00:00+01:00,2026-07-01T10:00:05+02:00,2026-06-30T22:00:00+02:00
period,2001:db8::1,2026-07-01T10:00:05+02:00,,2026-07-02T12:00:00+02:00
outage,,2026-07-02T12:01:00+02:00,,
unwatched,,2026-06-30T22:00:00+02:00,2026-07-01T00:00:00+02:00,
)"_s;
    // The last period was seen on 2 July, before the day asked for, yet it stays because it has no
    // end. It keeps its original start, and a list with nothing left prints as [].
    QTest::newRow("since a later day: only what still lasts") << HistoryFormat::Json << QDate(2026, 7, 3) << uR"({
  "periods": [
    {"address": "2001:db8::1", "from": "2026-07-01T10:00:05+02:00", "to": null, "lastSeen": "2026-07-02T12:00:00+02:00"}
  ],
  "outages": [
    {"from": "2026-07-02T12:01:00+02:00", "to": null}
  ],
  "unwatched": []
}
)"_s;
    // The expected text comes from exportHistory() itself, so this row checks only that the filter
    // drops nothing; the csv row above pins the wording.
    QTest::newRow("since the first day keeps all") << HistoryFormat::Csv << QDate(2026, 1, 1)
                                                   << exportHistory(fixedHistory(), HistoryFormat::Csv);
}

void TestHistoryExport::exported()
{
    QFETCH(HistoryFormat, format);
    QFETCH(QDate, since);
    QFETCH(QString, expected);

    const HistoryRecords records = since.isValid() ? historySince(fixedHistory(), since) : fixedHistory();
    QCOMPARE(exportHistory(records, format), expected);
}

QTEST_GUILESS_MAIN(TestHistoryExport)
#include "tst_historyexport.moc"
