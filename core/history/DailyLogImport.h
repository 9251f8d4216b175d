#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The daily log files of earlier days as the history's past. They hold one line for each change,
// "d-m-yy hh:mm:ss: <first line>", so each line opens a period of its first line's leading
// address, and the next line with another address ends it.
struct ImportedPeriod {
    QString address;
    QDateTime from;
    QDateTime to;  // invalid for the last one, which still held when the logs end
};

// The files yymmdd_Log.txt of the folder (empty: the working directory), read in file-name order.
// Lines with the address of the period before merge into it; lines without an address of the
// watched family (4 or 6), or without a stamp, are skipped.
QList<ImportedPeriod> importDailyLogs(const QString& folder, int family);

// The moment that a stamp "d-m-yy hh:mm:ss" names in local time, or an invalid one for any other
// text. Stamps carry no offset: an hour that repeats at the end of summer time is read as the
// first of the two.
QDateTime readQueryStamp(const QString& stamp);
