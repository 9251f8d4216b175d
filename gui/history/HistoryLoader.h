#pragma once

#include "core/history/HistoryReading.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <memory>

// Reads the history file in a thread of Qt's pool, never on the GUI thread, and reports in the
// thread that made it. A request while a reading runs brings one more reading after it, since
// the file may have changed meanwhile.
class HistoryLoader : public QObject {
    Q_OBJECT

public:
    HistoryLoader(QString folder, HistoryWatcher watcher, QObject* parent = nullptr);
    ~HistoryLoader() override;

    void load();

signals:
    void loaded(std::shared_ptr<const HistoryRecords> records);
    void failed(const QString& reason);

private:
    struct Reading {
        std::shared_ptr<const HistoryRecords> records;
        QString error;
    };

    void readingEnded();

    QString m_folder;
    HistoryWatcher m_watcher;
    QFutureWatcher<Reading> m_reading;
    bool m_again = false;
};
