/*
 * Loads the history of one watcher into memory over a read-only connection. It first settles
 * whether there is a file with tables in it, then runs one query for each kind of record and
 * converts the stored seconds into UTC times.
 */
#include "core/history/HistoryReading.h"

#include "core/history/HistoryConnection.h"
#include "core/history/HistoryFile.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {
// Qt::UTC, not a QTimeZone: such a time needs no memory of its own, and a history holds many.
QDateTime timeOf(const QVariant& value)
{
    // Without the null test an empty field would convert to 0 and show as 1 January 1970, so a
    // lasting period would seem to have ended then.
    return value.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}
} // namespace

HistoryRecords readHistory(const QString& folder, const HistoryWatcher& watcher)
{
    const QString path = historyFilePath(folder);
    HistoryRecords records;
    // Tested before connecting, because a read-only open creates no file and would throw; a
    // missing file is just an empty history.
    if (!QFile::exists(path))
        return records;
    HistoryConnection connection(path, HistoryConnection::Access::ReadOnly);
    {
        // A file can exist before its tables do, as they are committed together after it is
        // created. The inner block ends this query before the next ones start.
        QSqlQuery tables = connection.run(u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'periods'"_s);
        if (!tables.next() || tables.value(0).toInt() == 0)
            return records;
    }
    const QVariantList identity{watcher.iniFile, watcher.family};
    // An unknown watcher makes the subquery null, which matches no row, so its lists stay empty.
    // The id orders records that start in the same second.
    const QString ofWatcher = u" WHERE watcher = (SELECT id FROM watchers WHERE iniFile = ? AND family = ?)"
                              " ORDER BY fromTime, id"_s;

    QSqlQuery periods = connection.run(u"SELECT address, fromTime, toTime, lastSeen FROM periods"_s + ofWatcher, identity);
    while (periods.next())
        records.periods.append({periods.value(0).toString(), timeOf(periods.value(1)), timeOf(periods.value(2)),
                                timeOf(periods.value(3))});
    QSqlQuery outages = connection.run(u"SELECT fromTime, toTime FROM outages"_s + ofWatcher, identity);
    while (outages.next())
        records.outages.append({timeOf(outages.value(0)), timeOf(outages.value(1))});
    QSqlQuery unwatched = connection.run(u"SELECT fromTime, toTime FROM unwatched"_s + ofWatcher, identity);
    while (unwatched.next())
        records.unwatched.append({timeOf(unwatched.value(0)), timeOf(unwatched.value(1))});
    return records;
}
