#pragma once

#include <QAbstractListModel>
#include <QByteArray>

#include <vector>

// The entries of the event log, oldest first. Entries are kept for the life of the process.
// A multi-line entry shows on one row; entry() gives its full text.
class EventLogModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void append(const QString& text);
    QString entry(int row) const;
    // Every entry followed by one LF, the last one included.
    QString allEntries() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // The log lives for months of changes: all entries share one UTF-8 buffer instead of a
    // string object each.
    QByteArray m_text;
    std::vector<qsizetype> m_ends;  // where each entry ends in m_text
};
