#include "core/history/DailyLogImport.h"

#include "core/address/AnswerText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The first moment whose local time is that date and time; where none is (the hour skipped at the
// start of summer time), the time read with the offset in force before it.
QDateTime firstLocalMoment(const QDate& date, const QTime& time)
{
    const QDateTime asUtc(date, time, QTimeZone::utc());
    constexpr qint64 kDay = 24 * 3600;
    // The offsets in force a day before and a day after cover any change of the offset near it.
    const int offsetBefore = asUtc.addSecs(-kDay).toLocalTime().offsetFromUtc();
    const int offsetAfter = asUtc.addSecs(kDay).toLocalTime().offsetFromUtc();
    std::optional<QDateTime> first;
    for (const int offset : {offsetBefore, offsetAfter}) {
        const QDateTime candidate = asUtc.addSecs(-offset);
        const QDateTime local = candidate.toLocalTime();
        if (local.date() == date && local.time() == time && (!first || candidate < *first))
            first = candidate;
    }
    return first.value_or(asUtc.addSecs(-offsetBefore));
}
} // namespace

QDateTime readQueryStamp(const QString& stamp)
{
    static const QRegularExpression pattern(
        uR"(^(\d{1,2})-(\d{1,2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$)"_s);
    const QRegularExpressionMatch match = pattern.match(stamp);
    if (!match.hasMatch())
        return {};
    const QDate date(2000 + match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return firstLocalMoment(date, time);
}

QList<ImportedPeriod> importDailyLogs(const QString& folder, int family)
{
    static const QRegularExpression logName(uR"(^\d{6}_Log\.txt$)"_s);
    const QDir dir(folder.isEmpty() ? u"."_s : folder);
    QList<ImportedPeriod> periods;
    // The names begin with yymmdd: their order is the order of the days.
    for (const QString& name : dir.entryList({u"*_Log.txt"_s}, QDir::Files, QDir::Name)) {
        if (!logName.match(name).hasMatch())
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (QString line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            // The stamp's own colons are followed by digits: the first ": " ends it.
            const qsizetype colon = line.indexOf(u": "_s);
            if (colon < 0)
                continue;
            const QDateTime at = readQueryStamp(line.left(colon));
            const QString address = leadingAddress({line.mid(colon + 2)}, family);
            if (!at.isValid() || address.isEmpty())
                continue;
            if (!periods.isEmpty()) {
                ImportedPeriod& last = periods.last();
                if (last.address == address)
                    continue;
                // A log whose clock stepped back never makes a period end before it began.
                last.to = std::max(at, last.from);
            }
            periods.append({address, at, {}});
        }
    }
    return periods;
}
