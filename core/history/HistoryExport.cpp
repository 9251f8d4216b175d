#include "core/history/HistoryExport.h"

#include "core/history/HistoryTimes.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {
// A local time alone prints without its offset; at a fixed offset it prints with it ("Z" for UTC).
QString isoTime(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    return time.toOffsetFromUtc(time.toLocalTime().offsetFromUtc()).toString(Qt::ISODate);
}

QString jsonString(const QString& text)
{
    QString quoted = u"\""_s;
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        if (c.unicode() < 0x20)
            quoted += u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
        else
            quoted += c;
    }
    return quoted + u'"';
}

QString jsonTime(const QDateTime& time)
{
    return time.isValid() ? jsonString(isoTime(time)) : u"null"_s;
}

QString jsonList(const QString& name, const QStringList& objects)
{
    if (objects.isEmpty())
        return u"  \"%1\": []"_s.arg(name);
    return u"  \"%1\": [\n    %2\n  ]"_s.arg(name, objects.join(u",\n    "_s));
}

QString json(const HistoryRecords& records)
{
    QStringList periods;
    for (const HistoryPeriod& period : records.periods) {
        periods.append(u"{\"address\": %1, \"from\": %2, \"to\": %3, \"lastSeen\": %4}"_s.arg(
            jsonString(period.address), jsonTime(period.from), jsonTime(period.to), jsonTime(period.lastSeen)));
    }
    const auto spans = [](const auto& list) {
        QStringList objects;
        for (const auto& span : list)
            objects.append(u"{\"from\": %1, \"to\": %2}"_s.arg(jsonTime(span.from), jsonTime(span.to)));
        return objects;
    };
    return u"{\n%1,\n%2,\n%3\n}\n"_s.arg(jsonList(u"periods"_s, periods), jsonList(u"outages"_s, spans(records.outages)),
                                         jsonList(u"unwatched"_s, spans(records.unwatched)));
}

QString csv(const HistoryRecords& records)
{
    QString text = u"kind,address,from,to,lastSeen\n"_s;
    for (const HistoryPeriod& period : records.periods) {
        text += u"period,%1,%2,%3,%4\n"_s.arg(period.address, isoTime(period.from), isoTime(period.to),
                                              isoTime(period.lastSeen));
    }
    for (const HistoryOutage& outage : records.outages)
        text += u"outage,,%1,%2,\n"_s.arg(isoTime(outage.from), isoTime(outage.to));
    for (const HistorySpan& span : records.unwatched)
        text += u"unwatched,,%1,%2,\n"_s.arg(isoTime(span.from), isoTime(span.to));
    return text;
}

// A table under its heading: each column as wide as its widest cell, two spaces between them.
QString table(const QString& heading, const QStringList& columns, const QList<QStringList>& rows)
{
    QString text = heading + u'\n';
    if (rows.isEmpty())
        return text + u"  (keine)\n"_s;
    QList<qsizetype> widths;
    for (qsizetype column = 0; column < columns.size(); ++column) {
        qsizetype width = columns.at(column).size();
        for (const QStringList& row : rows)
            width = std::max(width, row.at(column).size());
        widths.append(width);
    }
    const auto line = [&widths](const QStringList& cells) {
        QString text;
        for (qsizetype column = 0; column < cells.size(); ++column)
            text += cells.at(column).leftJustified(widths.at(column) + 2);
        while (text.endsWith(u' '))
            text.chop(1);
        return u"  "_s + text + u'\n';
    };
    text += line(columns);
    for (const QStringList& row : rows)
        text += line(row);
    return text;
}

QString text(const HistoryRecords& records)
{
    QList<QStringList> periods;
    for (const HistoryPeriod& period : records.periods) {
        periods.append({period.address, historyTimeText(period.from), historyUntilText(period.to),
                        period.lastSeen.isValid() ? historyTimeText(period.lastSeen) : QString()});
    }
    const auto spans = [](const auto& list) {
        QList<QStringList> rows;
        for (const auto& span : list)
            rows.append({historyTimeText(span.from), historyUntilText(span.to)});
        return rows;
    };
    return table(u"Adressen"_s, {u"Adresse"_s, u"von"_s, u"bis"_s, u"zuletzt gesehen"_s}, periods) + u'\n'
         + table(u"Ausf\u00E4lle"_s, {u"von"_s, u"bis"_s}, spans(records.outages)) + u'\n'
         + table(u"Nicht \u00FCberwacht"_s, {u"von"_s, u"bis"_s}, spans(records.unwatched));
}

template<typename Span>
QList<Span> reachingPast(const QList<Span>& spans, const QDateTime& since)
{
    QList<Span> kept;
    std::copy_if(spans.cbegin(), spans.cend(), std::back_inserter(kept),
                 [&since](const Span& span) { return !span.to.isValid() || span.to >= since; });
    return kept;
}
} // namespace

std::optional<HistoryFormat> historyFormat(const QString& name)
{
    if (name == u"text"_s)
        return HistoryFormat::Text;
    if (name == u"csv"_s)
        return HistoryFormat::Csv;
    if (name == u"json"_s)
        return HistoryFormat::Json;
    return std::nullopt;
}

HistoryRecords historySince(const HistoryRecords& records, QDate since)
{
    const QDateTime midnight = since.startOfDay();
    return {reachingPast(records.periods, midnight), reachingPast(records.outages, midnight),
            reachingPast(records.unwatched, midnight)};
}

QString exportHistory(const HistoryRecords& records, HistoryFormat format)
{
    switch (format) {
    case HistoryFormat::Text:
        return text(records);
    case HistoryFormat::Csv:
        return csv(records);
    case HistoryFormat::Json:
        return json(records);
    }
    return {};
}
