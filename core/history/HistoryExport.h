#pragma once

#include "core/history/HistoryReading.h"

#include <QDate>
#include <QString>

#include <optional>

// The history written out for a user or for another program, in local time.
enum class HistoryFormat { Text, Csv, Json };

// "text", "csv" or "json"; nothing for any other name.
std::optional<HistoryFormat> historyFormat(const QString& name);

// The records that reach into that day or later (from its local midnight on), and those that still
// last.
HistoryRecords historySince(const HistoryRecords& records, QDate since);

// - Text: the addresses, the outages and the unwatched spans as aligned columns with German
//   headings, for a terminal.
// - CSV: kind,address,from,to,lastSeen, then a row for each period, outage and unwatched span.
// - JSON: {"periods": [...], "outages": [...], "unwatched": [...]}.
// Each list is oldest first. CSV and JSON give times as ISO 8601 with the local offset, an empty
// field or null where there is no time: a "to" while the span lasts, a "lastSeen" of a period
// taken from the daily logs.
QString exportHistory(const HistoryRecords& records, HistoryFormat format);
