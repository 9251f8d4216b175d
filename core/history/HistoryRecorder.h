#pragma once

#include "core/history/HistoryFile.h"
#include "core/history/HistoryWatcher.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What one query cycle tells the history.
struct HistoryCycle {
    QDateTime at;           // when the pages were asked
    bool answered = false;  // a usable answer stands
    bool disputed = false;  // a changed address was held back: neither a sighting nor an outage
    QString address;        // the leading address of the answer that stands
    // The time the watch spent working since the previous cycle was recorded (that cycle's change
    // handling and this cycle's query), as against waiting for the next one: a gap is only what
    // is left.
    std::chrono::milliseconds busy{0};
};

// The history of one watcher, written as transitions, not samples:
// - periods: an address from its first answer to when another address took over, with the last
//   cycle that saw it; a restart, or a wake-up, on the same address continues it, on another
//   address ends it at that last sighting;
// - outages: from the first cycle without a usable answer to the first answer after it; a restart
//   or a wake-up during one ends it at its last failed cycle;
// - unwatched spans: a gap of more than two intervals with no cycle, since the last one recorded
//   (the program did not run, or the machine slept).
// A clock that steps back never makes a span end before it began. A quiet cycle (the same address
// again, or one more failed cycle) writes at most once a minute; every transition is written at
// once, one transaction per write.
//
// The file opens with the first cycle, in the thread that records. A file that cannot be opened or
// written costs one "E: " line; the history then rests until the next start.
class HistoryRecorder {
public:
    using Log = std::function<void(const QString& line)>;

    HistoryRecorder(QString folder, HistoryWatcher watcher, Log log);
    ~HistoryRecorder();

    // Records the cycle. For the first cycle of a run that finds in the file what it sees itself
    // (the same address, or still no answer): since when that has held, the open period's or
    // outage's start; else an invalid time.
    QDateTime record(const HistoryCycle& cycle, std::chrono::milliseconds interval);
    // Writes what quiet cycles held back and closes the file: the end of the program, or of the
    // recording. The next cycle recorded counts as a restart.
    void finish();

private:
    struct OpenPeriod {
        qint64 id = 0;
        QString address;
        qint64 from = 0;
        std::optional<qint64> lastSeen;
    };
    struct OpenOutage {
        qint64 id = 0;
        qint64 from = 0;
        qint64 lastFailed = 0;
    };

    void open(const QDateTime& now);
    QDateTime heldSince(const HistoryCycle& cycle, qint64 now) const;
    std::optional<qint64> lastRecordedActivity() const;
    void sighting(HistoryTransaction& write, const QString& address, qint64 now, bool resumed);
    void failure(HistoryTransaction& write, qint64 now);
    void endOutage(HistoryTransaction& write, qint64 at);
    void writeLastTimes(HistoryTransaction& write);
    void giveUp(const std::exception& error);

    QString m_folder;
    HistoryWatcher m_watcher;
    Log m_log;
    std::unique_ptr<HistoryFile> m_file;
    bool m_failed = false;
    std::optional<OpenPeriod> m_period;
    std::optional<OpenOutage> m_outage;
    std::optional<qint64> m_lastCycle;  // this run's last cycle, disputed ones too
    qint64 m_lastWrite = 0;
    bool m_heldBack = false;  // a quiet cycle's time not yet written
};
