#pragma once

#include "core/history/HistoryReading.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <chrono>
#include <optional>

// What the history says at a glance, in local time.
struct HistorySummary {
    struct MonthChanges {
        QDate month;  // the first day of the month
        int changes = 0;
    };
    QList<MonthChanges> changesPerMonth;  // oldest first, from the month of the first change on
    std::optional<HistoryPeriod> longestPeriod;
    std::chrono::seconds longestHeld{0};
    std::chrono::seconds downtimeLast30Days{0};
    // The hour of the day in which most changes of the last 60 days fell, where there were at
    // least three and more than half of them fell in it: a provider's nightly reconnect.
    std::optional<int> usualChangeHour;
};

// A change is a period that followed another; the open period and an open outage last until now.
HistorySummary summarizeHistory(const HistoryRecords& records, const QDateTime& now);
