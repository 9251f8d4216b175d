/*
 * Turns moments of the history into local text and measures spans, where an invalid end means the
 * span still lasts. Single times go through Qt's own conversion; LocalTimes remembers one offset
 * and the stretch it holds for, so runs of neighbouring moments rarely reach the zone data.
 */
#include "core/history/HistoryTimes.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
const QString kTextFormat = u"dd.MM.yyyy HH:mm:ss"_s;
}

QString historyTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(kTextFormat);
}

QString historyUntilText(const QDateTime& time)
{
    return time.isValid() ? historyTimeText(time) : u"jetzt"_s;
}

std::chrono::seconds historyLasted(const QDateTime& from, const QDateTime& to, const QDateTime& now)
{
    return std::chrono::seconds(std::max<qint64>(0, from.secsTo(to.isValid() ? to : now)));
}

LocalTimes::LocalTimes()
    : m_zone(QTimeZone::systemTimeZone())
{
}

QDateTime LocalTimes::local(const QDateTime& time)
{
    if (!time.isValid())
        return time;
    const qint64 at = time.toMSecsSinceEpoch();
    // The initial bounds 1 and 0 contain no moment, so the first call always fills them.
    if (at < m_from || at >= m_until) {
        // The offset holds from the last change before this moment until the next one.
        m_offset = m_zone.offsetFromUtc(time);
        // The search looks strictly before its argument: the extra millisecond lets a moment
        // exactly on a transition find that one.
        const QTimeZone::OffsetData before = m_zone.previousTransition(time.addMSecs(1));
        const QTimeZone::OffsetData after = m_zone.nextTransition(time);
        m_from = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        m_until = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }
    return time.toOffsetFromUtc(m_offset);
}

QString LocalTimes::text(const QDateTime& time)
{
    return local(time).toString(kTextFormat);
}

QString LocalTimes::untilText(const QDateTime& time)
{
    return time.isValid() ? text(time) : u"jetzt"_s;
}
