#pragma once

#include <QAbstractListModel>
#include <QStringList>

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

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList m_entries;
};
