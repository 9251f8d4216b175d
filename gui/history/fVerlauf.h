#pragma once

#include "core/history/HistoryReading.h"
#include "gui/history/HistoryWindowSeams.h"

#include <QWidget>

#include <functional>
#include <memory>

class HistoryLoader;
class HistoryTableModel;
class Watcher;

namespace Ui {
class TfrmVerlauf;
}

// The history window "Verlauf": the timeline, the summary and the tables of the addresses and
// outages of this watcher. It reads the history file off the GUI thread when it shows and again
// whenever the watcher reports a new address, a lost line or its return; between those the open
// spans grow with each cycle. A top-level window of its own, hidden when closed.
class TfrmVerlauf : public QWidget {
    Q_OBJECT

public:
    TfrmVerlauf(const Watcher& watcher, HistoryWindowSeams seams, std::function<void(const QString&)> reportError);
    ~TfrmVerlauf() override;

    // Shows the window in front, reading the history anew.
    void showHistory();
    // Writes the whole history as CSV where the user says.
    void exportClick();

    // The records shown, for the window's own views and for tests; null before the first reading.
    std::shared_ptr<const HistoryRecords> records() const;

signals:
    // A reading has ended and the views show it.
    void historyShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRecords(std::shared_ptr<const HistoryRecords> records);
    void showFailure(const QString& reason);
    void historyChanged();
    void followCycle();
    void showRange();
    void showSummary();

    std::unique_ptr<Ui::TfrmVerlauf> ui;
    HistoryWindowSeams m_seams;
    std::function<void(const QString&)> m_reportError;
    HistoryLoader* m_loader = nullptr;
    HistoryTableModel* m_periods = nullptr;
    HistoryTableModel* m_outages = nullptr;
    std::shared_ptr<const HistoryRecords> m_records;
    bool m_transitionReported = false;  // the cycle that ends next wrote one
};
