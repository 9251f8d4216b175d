/*
 * Turns the records of a history into one string, as JSON, CSV or aligned text, and can first
 * narrow them to those that reach into a given day. exportHistory() picks the writer, and each
 * writer walks periods, outages and unwatched spans in that order, keeping the order within each
 * list. Every writer makes one LocalTimes and sends all its times through it. Nothing here writes
 * to a file or changes the records passed in.
 */
#include "core/history/HistoryExport.h"

#include "core/history/HistoryTimes.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {
// A local time alone prints without its offset; at a fixed offset it prints with it ("Z" for UTC).
QString isoTime(const QDateTime& time, LocalTimes& localTimes)
{
    // An invalid time gives an empty string, which leaves the CSV field empty. The JSON writer
    // tests for it beforehand, because there it has to become null.
    return time.isValid() ? localTimes.local(time).toString(Qt::ISODate) : QString();
}

// The JSON is written into one string as it goes: ten years of records are some 10 MB of it.
void appendJsonString(QString& out, const QString& text)
{
    out += u'"';
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        if (c.unicode() < 0x20)
            out += u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    out += u'"';
}

void appendJsonTime(QString& out, const QDateTime& time, LocalTimes& localTimes)
{
    // null stands without quotes: quoted, a reader would take it for a text.
    if (time.isValid())
        appendJsonString(out, isoTime(time, localTimes));
    else
        out += u"null"_s;
}

// "  name": [], or the objects one to a line.
template<typename Item, typename AppendObject>
void appendJsonList(QString& out, QLatin1StringView name, const QList<Item>& items, const AppendObject& appendObject)
{
    out += u"  \""_s + name + u"\": ["_s;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The separator goes before each object, not after it, so no comma follows the last one,
        // which JSON would reject.
        out += i == 0 ? u"\n    "_s : u",\n    "_s;
        appendObject(items.at(i));
    }
    out += items.isEmpty() ? u"]"_s : u"\n  ]"_s;
}

QString json(const HistoryRecords& records)
{
    LocalTimes local;
    QString out;
    // An estimate in characters, not a limit: 1000 periods with 50 outages and 50 unwatched spans
    // reserve 130000 + 8000 + 64 = 138064. A longer text still fits, at the price of another
    // allocation.
    out.reserve(records.periods.size() * 130 + (records.outages.size() + records.unwatched.size()) * 80 + 64);
    // Generic because outages and unwatched spans are different types that share only the names
    // from and to.
    const auto appendSpan = [&](const auto& span) {
        out += u"{\"from\": "_s;
        appendJsonTime(out, span.from, local);
        out += u", \"to\": "_s;
        appendJsonTime(out, span.to, local);
        out += u'}';
    };
    out += u"{\n"_s;
    appendJsonList(out, "periods"_L1, records.periods, [&](const HistoryPeriod& period) {
        out += u"{\"address\": "_s;
        appendJsonString(out, period.address);
        out += u", \"from\": "_s;
        appendJsonTime(out, period.from, local);
        out += u", \"to\": "_s;
        appendJsonTime(out, period.to, local);
        out += u", \"lastSeen\": "_s;
        appendJsonTime(out, period.lastSeen, local);
        out += u'}';
    });
    // appendJsonList() ends at its bracket, so the commas between the three lists are written
    // here.
    out += u",\n"_s;
    appendJsonList(out, "outages"_L1, records.outages, appendSpan);
    out += u",\n"_s;
    appendJsonList(out, "unwatched"_L1, records.unwatched, appendSpan);
    out += u"\n}\n"_s;
    return out;
}

QString csv(const HistoryRecords& records)
{
    LocalTimes local;
    QString text = u"kind,address,from,to,lastSeen\n"_s;
    for (const HistoryPeriod& period : records.periods) {
        // One arg() call with all four values fills the places in a single pass; chained calls
        // would search text already inserted for further place markers.
        text += u"period,%1,%2,%3,%4\n"_s.arg(period.address, isoTime(period.from, local), isoTime(period.to, local),
                                              isoTime(period.lastSeen, local));
    }
    // Outages and unwatched spans have no address and no last sighting. Both fields stay empty but
    // keep their commas, so every row has the five fields of the header.
    for (const HistoryOutage& outage : records.outages)
        text += u"outage,,%1,%2,\n"_s.arg(isoTime(outage.from, local), isoTime(outage.to, local));
    for (const HistorySpan& span : records.unwatched)
        text += u"unwatched,,%1,%2,\n"_s.arg(isoTime(span.from, local), isoTime(span.to, local));
    return text;
}

// A table under its heading: each column as wide as its widest cell, two spaces between them.
QString table(const QString& heading, const QStringList& columns, const QList<QStringList>& rows)
{
    // Each row must have as many cells as there are columns, since the width loop reads every
    // column of every row.
    QString text = heading + u'\n';
    if (rows.isEmpty())
        return text + u"  (keine)\n"_s;
    QList<qsizetype> widths;
    for (qsizetype column = 0; column < columns.size(); ++column) {
        // The heading counts as a cell too: over addresses of at most 11 characters, "Adresse"
        // with 7 gives a width of 11, and the next column starts 13 characters after this one.
        qsizetype width = columns.at(column).size();
        for (const QStringList& row : rows)
            width = std::max(width, row.at(column).size());
        widths.append(width);
    }
    const auto line = [&widths](const QStringList& cells) {
        QString text;
        for (qsizetype column = 0; column < cells.size(); ++column)
            text += cells.at(column).leftJustified(widths.at(column) + 2);
        // Padding also follows the last cell, and that cell may be empty, as for a period without
        // a last sighting. Cutting the blanks keeps them off the line ends.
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
    LocalTimes local;
    QList<QStringList> periods;
    for (const HistoryPeriod& period : records.periods) {
        // The end goes through untilText() even when invalid, since a lasting period has none; a
        // missing last sighting becomes an empty cell instead.
        periods.append({period.address, local.text(period.from), local.untilText(period.to),
                        period.lastSeen.isValid() ? local.text(period.lastSeen) : QString()});
    }
    const auto spans = [&local](const auto& list) {
        QList<QStringList> rows;
        for (const auto& span : list)
            rows.append({local.text(span.from), local.untilText(span.to)});
        return rows;
    };
    return table(u"Adressen"_s, {u"Adresse"_s, u"von"_s, u"bis"_s, u"zuletzt gesehen"_s}, periods) + u'\n'
         + table(u"Ausf\u00E4lle"_s, {u"von"_s, u"bis"_s}, spans(records.outages)) + u'\n'
         + table(u"Nicht \u00FCberwacht"_s, {u"von"_s, u"bis"_s}, spans(records.unwatched));
}

template<typename Span>
QList<Span> reachingPast(const QList<Span>& spans, const QDateTime& since)
{
    // Spans are kept whole, not cut to the day: for 5 March, a period from 1 March that ends at
    // that midnight stays with its start of 1 March, while one that ended a second earlier is
    // dropped. An invalid end means it still lasts, so it is tested before the comparison.
    QList<Span> kept;
    std::copy_if(spans.cbegin(), spans.cend(), std::back_inserter(kept),
                 [&since](const Span& span) { return !span.to.isValid() || span.to >= since; });
    return kept;
}
} // namespace

std::optional<HistoryFormat> historyFormat(const QString& name)
{
    // The match is exact, case included: "JSON" gives nothing.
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
    // In UTC, as the records are: each comparison with a local time would convert it anew.
    const QDateTime midnight = since.startOfDay().toUTC();
    return {reachingPast(records.periods, midnight), reachingPast(records.outages, midnight),
            reachingPast(records.unwatched, midnight)};
}

QString exportHistory(const HistoryRecords& records, HistoryFormat format)
{
    // Without a default branch, compilers can warn when a new format has no case here. The empty
    // string after the switch is left for values outside the enum.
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
