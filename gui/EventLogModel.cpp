#include "gui/EventLogModel.h"

using namespace Qt::StringLiterals;

void EventLogModel::append(const QString& text)
{
    const int row = static_cast<int>(m_ends.size());
    beginInsertRows({}, row, row);
    m_text += text.toUtf8();
    m_ends.push_back(m_text.size());
    endInsertRows();
}

QString EventLogModel::entry(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_ends.size())
        return {};
    const qsizetype begin = row == 0 ? 0 : m_ends[row - 1];
    return QString::fromUtf8(m_text.constData() + begin, m_ends[row] - begin);
}

QString EventLogModel::allEntries() const
{
    QString text;
    for (int row = 0; row < rowCount(); ++row) {
        text += entry(row);
        text += u'\n';
    }
    return text;
}

// The view asks for the index of every row whenever a row is added; the inherited check goes
// through two virtual calls per row.
QModelIndex EventLogModel::index(int row, int column, const QModelIndex& parent) const
{
    const bool valid = row >= 0 && static_cast<size_t>(row) < m_ends.size() && column == 0 && !parent.isValid();
    return valid ? createIndex(row, column) : QModelIndex();
}

int EventLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_ends.size());
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    // Rows have one height; the line breaks of a multi-line answer show as a mark instead.
    QString row = entry(index.row());
    return row.replace(u"\r\n"_s, u" \u21B5 "_s).replace(u'\n', u" \u21B5 "_s).replace(u'\r', u" \u21B5 "_s);
}
