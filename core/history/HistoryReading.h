#pragma once

#include "core/history/HistoryWatcher.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The history of one watcher as it was recorded, in UTC; an invalid time is an empty field.
struct HistoryPeriod {
    QString address;
    QDateTime from;
    QDateTime to;        // invalid while the address holds
    QDateTime lastSeen;  // invalid for periods taken from the daily logs
};

struct HistoryOutage {
    QDateTime from;
    QDateTime to;  // invalid while it lasts
};

// A span in which nobody watched: the program did not run, or the machine slept.
struct HistorySpan {
    QDateTime from;
    QDateTime to;
};

struct HistoryRecords {
    QList<HistoryPeriod> periods;
    QList<HistoryOutage> outages;
    QList<HistorySpan> unwatched;
};

// Every record of the watcher in the history file of that folder (empty: the working directory),
// each list oldest first. Nothing when there is no file yet. A connection of its own, in the
// calling thread, beside a watcher that writes; it only reads, and leaves the folder as it was.
// Throws std::runtime_error when the file cannot be read.
HistoryRecords readHistory(const QString& folder, const HistoryWatcher& watcher);
