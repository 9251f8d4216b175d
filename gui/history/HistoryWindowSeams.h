#pragma once

#include "core/history/HistoryWatcher.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// What the history window takes from the main window: whose records to show and where they lie,
// the clock, and how to ask for the export's file (tests answer it themselves).
struct HistoryWindowSeams {
    QString folder;  // the folder of the daily logs and history.sqlite; empty: the working directory
    HistoryWatcher watcher;
    bool recording = true;  // [Prog] History
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Asks where to save the export; "" when cancelled. Empty: a save dialog.
    std::function<QString(QWidget* parent, const QString& suggestedName)> exportFileName;
};
