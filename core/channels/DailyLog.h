#pragma once

#include <QDate>
#include <QString>

#include <chrono>

// The daily log file of that day in the folder; an empty folder is the working directory.
QString dailyLogPath(const QString& folder, const QDate& day);

// Appends one line to the daily log file, creating the file and its folder when needed. The line always starts
// a line of its own: an LF goes first when the file does not end with one. Earlier lines stay as
// they are. Throws std::runtime_error when the file cannot be written.
void appendDailyLogLine(const QString& fileName, const QString& line);

// For a process about to leave without its clean-up: waits up to the limit for a line being
// written to be whole, and from then on holds every further line back for good, so the file keeps
// whole lines only. False when a write did not end in time (a file system that hangs).
bool holdDailyLogWrites(std::chrono::milliseconds limit);
