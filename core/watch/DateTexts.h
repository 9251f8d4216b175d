#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

// "5-3-26 09:07:03": the stamp of a query, of its event-log line and of its daily log line.
QString queryStamp(const QDateTime& moment);

// "09:08:03": the time of the next query.
QString timeOfDay(const QDateTime& moment);

// "260305_Log.txt": the daily log file of that day.
QString dailyLogFileName(const QDate& day);

// "3 Tage 4 Std.", "2 Std. 5 Min.", "12 Min.": how long something lasted, in its two largest units,
// cut down to the minute; "unter 1 Min." below one. A clock that stepped back lasts no time.
QString durationText(std::chrono::seconds duration);
