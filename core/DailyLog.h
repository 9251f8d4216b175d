#pragma once

#include <QDate>
#include <QString>

// The daily log file of that day in the folder; an empty folder is the working directory.
QString dailyLogPath(const QString& folder, const QDate& day);

// Appends one line to the daily log file, creating the file and its folder when needed. The line always starts
// a line of its own: an LF goes first when the file does not end with one. Earlier lines stay as
// they are. Throws std::runtime_error when the file cannot be written.
void appendDailyLogLine(const QString& fileName, const QString& line);
