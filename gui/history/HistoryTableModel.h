#pragma once

#include "core/history/HistoryReading.h"

#include <QAbstractTableModel>
#include <QDateTime>

#include <memory>

// The periods of the addresses, or the outages, as a table, newest first, with how long each
// lasted. Rows are made only as the view asks for them, so a long history opens at once.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class Kind { Periods, Outages };

    explicit HistoryTableModel(Kind kind, QObject* parent = nullptr);

    // Spans still open last until now.
    void setRecords(std::shared_ptr<const HistoryRecords> records, const QDateTime& now);
    // Time has passed: the newest row, the one that may still be open, shows it.
    void setNow(const QDateTime& now);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString cell(int row, int column) const;

    Kind m_kind;
    std::shared_ptr<const HistoryRecords> m_records;
    QDateTime m_now;
};
