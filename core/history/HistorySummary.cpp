/*
 * Reduces the recorded periods and outages to a few figures, with the passed-in present moment
 * closing whatever is still open. A period counts as a change because another precedes it in the
 * list, so the periods must come oldest first. Empty records leave every figure empty or zero.
 */
#include "core/history/HistorySummary.h"

#include "core/history/HistoryTimes.h"

#include <algorithm>
#include <array>

namespace {
QDate monthOf(const QDateTime& time, LocalTimes& local)
{
    const QDate day = local.local(time).date();
    return QDate(day.year(), day.month(), 1);
}

QList<HistorySummary::MonthChanges> changesPerMonth(const QList<HistoryPeriod>& periods)
{
    LocalTimes local;
    QList<HistorySummary::MonthChanges> months;
    for (qsizetype i = 1; i < periods.size(); ++i) {
        const QDate month = monthOf(periods.at(i).from, local);
        // A period dated in an earlier month than the last one listed, as after a clock step, is
        // counted in that last month, so the list stays ascending.
        if (months.isEmpty() || months.constLast().month < month) {
            // Months without a change between two with one count as well: a quiet month is news too.
            QDate next = months.isEmpty() ? month : months.constLast().month.addMonths(1);
            // After January, a change in April adds February and March with 0 here, then April
            // below.
            for (; next < month; next = next.addMonths(1))
                months.append({next, 0});
            months.append({month, 0});
        }
        ++months.last().changes;
    }
    return months;
}

std::optional<int> usualChangeHour(const QList<HistoryPeriod>& periods, const QDateTime& now)
{
    const QDateTime since = now.addDays(-60);
    std::array<int, 24> perHour{};
    int changes = 0;
    for (qsizetype i = 1; i < periods.size(); ++i) {
        const QDateTime& at = periods.at(i).from;
        if (at < since || at > now)
            continue;
        ++perHour.at(static_cast<size_t>(at.toLocalTime().time().hour()));
        ++changes;
    }
    const auto busiest = std::max_element(perHour.cbegin(), perHour.cend());
    // Of 5 changes, 3 in one hour pass (6 > 5); of 4, 2 do not (4 <= 4).
    if (changes < 3 || *busiest * 2 <= changes)
        return std::nullopt;
    return static_cast<int>(busiest - perHour.cbegin());
}
} // namespace

HistorySummary summarizeHistory(const HistoryRecords& records, const QDateTime& now)
{
    HistorySummary summary;
    summary.changesPerMonth = changesPerMonth(records.periods);
    for (const HistoryPeriod& period : records.periods) {
        const std::chrono::seconds held = historyLasted(period.from, period.to, now);
        // The first period is taken even if it lasted 0 s; on a tie the earlier one stays.
        if (!summary.longestPeriod || held > summary.longestHeld) {
            summary.longestPeriod = period;
            summary.longestHeld = held;
        }
    }
    const QDateTime windowStart = now.addDays(-30);
    for (const HistoryOutage& outage : records.outages) {
        // Only the part inside the window counts: an outage from 40 to 29 days ago adds one day.
        const QDateTime from = std::max(outage.from, windowStart);
        const QDateTime to = std::min(outage.to.isValid() ? outage.to : now, now);
        if (from < to)
            summary.downtimeLast30Days += historyLasted(from, to, now);
    }
    summary.usualChangeHour = usualChangeHour(records.periods, now);
    return summary;
}
