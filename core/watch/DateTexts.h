#pragma once

#include <QDateTime>
#include <QString>

// "5-3-26 09:07:03": the stamp of a query, of its event-log line and of its daily log line.
QString queryStamp(const QDateTime& moment);

// "09:08:03": the time of the next query.
QString timeOfDay(const QDateTime& moment);

// "260305_Log.txt": the daily log file of that day.
QString dailyLogFileName(const QDate& day);
