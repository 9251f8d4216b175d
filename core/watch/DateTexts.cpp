#include "core/watch/DateTexts.h"

using namespace Qt::StringLiterals;

namespace {
QString twoDigits(int value)
{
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
