#include "gui/history/HistoryLoader.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

HistoryLoader::HistoryLoader(QString folder, HistoryWatcher watcher, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_watcher(std::move(watcher))
{
    connect(&m_reading, &QFutureWatcher<Reading>::finished, this, &HistoryLoader::readingEnded);
}

// A reading still running finishes in the pool on its own and its result is dropped; the pool
// waits for it before the program ends.
HistoryLoader::~HistoryLoader() = default;

void HistoryLoader::load()
{
    if (m_reading.isRunning()) {
        m_again = true;
        return;
    }
    m_reading.setFuture(QtConcurrent::run([folder = m_folder, watcher = m_watcher]() -> Reading {
        try {
            return {std::make_shared<const HistoryRecords>(readHistory(folder, watcher)), {}};
        } catch (const std::exception& error) {
            return {nullptr, QString::fromUtf8(error.what())};
        }
    }));
}

void HistoryLoader::readingEnded()
{
    const Reading reading = m_reading.result();
    if (m_again) {
        m_again = false;
        load();
    }
    if (reading.records)
        emit loaded(reading.records);
    else
        emit failed(reading.error);
}
