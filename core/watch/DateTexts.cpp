/*
 * Builds stamps, file names and durations from plain numbers, so the locale never changes them.
 */
#include "core/watch/DateTexts.h"

using namespace Qt::StringLiterals;

namespace {
QString twoDigits(int value)
{
    // Pads only: 7 becomes 07, while a longer number stays whole.
    return QString::number(value).rightJustified(2, u'0');
}
} // namespace

QString queryStamp(const QDateTime& moment)
{
    const QDate day = moment.date();
    return QString::number(day.day()) + u'-' + QString::number(day.month()) + u'-'
        + twoDigits(day.year() % 100) + u' ' + timeOfDay(moment);
}

QString timeOfDay(const QDateTime& moment)
{
    const QTime time = moment.time();
    return twoDigits(time.hour()) + u':' + twoDigits(time.minute()) + u':' + twoDigits(time.second());
}

QString dailyLogFileName(const QDate& day)
{
    return twoDigits(day.year() % 100) + twoDigits(day.month()) + twoDigits(day.day()) + u"_Log.txt"_s;
}

QString durationText(std::chrono::seconds duration)
{
    // Cuts toward zero: 119 seconds give 1 minute, and a negative duration lands below 1 too.
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
    if (minutes < 1)
        return u"unter 1 Min."_s;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    // 1530 minutes make 25 hours, shown as 1 Tag 1 Std.; the other 30 minutes are dropped.
    if (days > 0)
        return u"%1 %2 %3 Std."_s.arg(days).arg(days == 1 ? u"Tag"_s : u"Tage"_s).arg(hours % 24);
    if (hours > 0)
        return u"%1 Std. %2 Min."_s.arg(hours).arg(minutes % 60);
    return u"%1 Min."_s.arg(minutes);
}
