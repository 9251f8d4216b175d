/*
 * Presents one shared, read-only set of history records as table rows, either periods or outages
 * depending on the kind fixed at construction. setRecords swaps the whole set under a model reset,
 * while setNow only moves the moment against which open spans are measured. No text is cached:
 * data turns to cell, which picks the record and formats it at each request.
 */
#include "gui/history/HistoryTableModel.h"

#include "core/history/HistoryTimes.h"
#include "core/watch/DateTexts.h"

using namespace Qt::StringLiterals;

HistoryTableModel::HistoryTableModel(Kind kind, QObject* parent)
    : QAbstractTableModel(parent)
    , m_kind(kind)
{
}

void HistoryTableModel::setRecords(std::shared_ptr<const HistoryRecords> records, const QDateTime& now)
{
    beginResetModel();
    m_records = std::move(records);
    m_now = now;
    endResetModel();
}

void HistoryTableModel::setNow(const QDateTime& now)
{
    m_now = now;
    // Only row 0 is announced, as only the newest record can still be open; without rows there is
    // no valid index to announce.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(0, columnCount() - 1), {Qt::DisplayRole});
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_records)
        return 0;
    return static_cast<int>(m_kind == Kind::Periods ? m_records->periods.size() : m_records->outages.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (m_kind == Kind::Periods ? 4 : 3);
}

// Newest first: the last record is the first row. A period has its address before the times.
QString HistoryTableModel::cell(int row, int column) const
{
    // Records lie oldest first, so rows count from the end: with 5 records, row 0 is record 4 and
    // row 4 is record 0.
    const int record = rowCount() - 1 - row;
    QDateTime from;
    QDateTime to;
    if (m_kind == Kind::Periods) {
        const HistoryPeriod& period = m_records->periods.at(record);
        if (column == 0)
            return period.address;
        // Past the address both kinds share the same three columns, so column 1 of a period
        // becomes case 0 below.
        --column;
        from = period.from;
        to = period.to;
    } else {
        const HistoryOutage& outage = m_records->outages.at(record);
        from = outage.from;
        to = outage.to;
    }
    switch (column) {
    case 0:
        return historyTimeText(from);
    case 1:
        return historyUntilText(to);
    default:
        return durationText(historyLasted(from, to, m_now));
    }
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const
{
    // Without records rowCount is 0, so this also keeps cell from dereferencing a null m_records.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() == columnCount() - 1)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const QStringList headings = m_kind == Kind::Periods
                                   ? QStringList{u"Adresse"_s, u"von"_s, u"bis"_s, u"Dauer"_s}
                                   : QStringList{u"von"_s, u"bis"_s, u"Dauer"_s};
    return headings.value(section);
}
