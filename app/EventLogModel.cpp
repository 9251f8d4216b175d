/*
 * Keeps the log entries in a list that only grows and serves them to Qt views: data() gives a
 * one-line form for display, entry() and allEntries() the unchanged text.
 */
#include "app/EventLogModel.h"

using namespace Qt::StringLiterals;

void EventLogModel::append(const QString& text)
{
    const int row = static_cast<int>(m_entries.size());
    // Views learn of the row only through this pair of calls around the change.
    beginInsertRows({}, row, row);
    m_entries.append(text);
    endInsertRows();
}

QString EventLogModel::entry(int row) const
{
    // A row out of range gives an empty string.
    return m_entries.value(row);
}

QString EventLogModel::allEntries() const
{
    QString text;
    for (const QString& entry : m_entries) {
        text += entry;
        text += u'\n';
    }
    return text;
}

int EventLogModel::rowCount(const QModelIndex& parent) const
{
    // Entries have no children, so the list stays flat.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    if (role != Qt::DisplayRole)
        return {};
    // Rows have one height; the line breaks of a multi-line answer show as a mark instead.
    QString row = m_entries.at(index.row());
    // CR LF goes first, or it would show as two marks.
    return row.replace(u"\r\n"_s, u" \u21B5 "_s).replace(u'\n', u" \u21B5 "_s).replace(u'\r', u" \u21B5 "_s);
}
