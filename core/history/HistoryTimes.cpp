#include "core/history/HistoryTimes.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString historyTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(u"dd.MM.yyyy HH:mm:ss"_s);
}

QString historyUntilText(const QDateTime& time)
{
    return time.isValid() ? historyTimeText(time) : u"jetzt"_s;
}

std::chrono::seconds historyLasted(const QDateTime& from, const QDateTime& to, const QDateTime& now)
{
    return std::chrono::seconds(std::max<qint64>(0, from.secsTo(to.isValid() ? to : now)));
}
