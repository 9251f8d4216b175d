#include "core/history/HistoryRecorder.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
// A Raspberry Pi's SD card lives under a watcher too: the same address again is written at most
// this often.
constexpr qint64 kQuietWriteEvery = 60;

qint64 inSeconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

QVariant orNull(const std::optional<qint64>& time)
{
    return time ? QVariant(*time) : QVariant();
}
} // namespace

HistoryRecorder::HistoryRecorder(QString folder, HistoryWatcher watcher, Log log)
    : m_folder(std::move(folder))
    , m_watcher(std::move(watcher))
    , m_log(std::move(log))
{
}

// What quiet cycles held back is lost, as with a kill: at most a minute of the last sighting.
HistoryRecorder::~HistoryRecorder() = default;

QDateTime HistoryRecorder::record(const HistoryCycle& cycle, std::chrono::milliseconds interval)
{
    if (m_failed)
        return {};
    try {
        const qint64 now = cycle.at.toSecsSinceEpoch();
        const bool restart = !m_file;
        QDateTime held;
        if (restart) {
            open(cycle.at);
            // Before this cycle ends or extends what the file held open.
            held = heldSince(cycle, now);
        }
        // Idle is what the cycles did not take of the time since the last one; a clock that
        // stepped back makes it negative, never a gap.
        const std::optional<qint64> lastActivity = restart ? lastRecordedActivity() : m_lastCycle;
        const qint64 idle = lastActivity ? now - *lastActivity - inSeconds(cycle.busy) : 0;
        const bool gap = idle > 2 * inSeconds(interval);
        const bool resumed = restart || gap;
        m_lastCycle = now;

        HistoryTransaction write(m_file->connection());
        // Nobody watched the line since: an outage ends at its last failed cycle.
        if (resumed && m_outage)
            endOutage(write, m_outage->lastFailed);
        if (gap)
            write.insert(u"INSERT INTO unwatched (watcher, fromTime, toTime) VALUES (?, ?, ?)"_s,
                         {m_file->watcherId(), *lastActivity, now});
        if (!cycle.disputed) {
            if (cycle.answered)
                sighting(write, cycle.address, now, resumed);
            else
                failure(write, now);
        }
        if (resumed || write.begun() || (m_heldBack && std::abs(now - m_lastWrite) >= kQuietWriteEvery)) {
            writeLastTimes(write);
            write.commit();
            m_lastWrite = now;
        }
        return held;
    } catch (const std::exception& error) {
        giveUp(error);
        return {};
    }
}

void HistoryRecorder::finish()
{
    if (!m_file)
        return;
    try {
        HistoryTransaction write(m_file->connection());
        writeLastTimes(write);
        write.commit();
    } catch (const std::exception& error) {
        giveUp(error);
        return;
    }
    m_file.reset();
}

// The file, and what was open in it when the program last recorded.
void HistoryRecorder::open(const QDateTime& now)
{
    m_file = std::make_unique<HistoryFile>(m_folder, m_watcher, now, m_log);
    m_period.reset();
    m_outage.reset();
    m_lastCycle.reset();
    m_heldBack = false;
    HistoryConnection& connection = m_file->connection();
    const QVariantList watcher{m_file->watcherId()};
    {
        QSqlQuery period = connection.run(u"SELECT id, address, fromTime, lastSeen FROM periods"
                                          " WHERE watcher = ? AND toTime IS NULL ORDER BY fromTime DESC, id DESC LIMIT 1"_s,
                                          watcher);
        if (period.next()) {
            m_period = OpenPeriod{period.value(0).toLongLong(), period.value(1).toString(), period.value(2).toLongLong(),
                                  period.value(3).isNull() ? std::nullopt
                                                           : std::optional<qint64>(period.value(3).toLongLong())};
        }
    }
    QSqlQuery outage = connection.run(u"SELECT id, fromTime, lastFailed FROM outages"
                                      " WHERE watcher = ? AND toTime IS NULL ORDER BY fromTime DESC, id DESC LIMIT 1"_s,
                                      watcher);
    if (outage.next())
        m_outage = OpenOutage{outage.value(0).toLongLong(), outage.value(1).toLongLong(), outage.value(2).toLongLong()};
}

// An address seen again after an outage holds anew, as it does within one run. A start that the
// clock puts after this cycle is no start to show.
QDateTime HistoryRecorder::heldSince(const HistoryCycle& cycle, qint64 now) const
{
    if (cycle.disputed)
        return {};
    std::optional<qint64> from;
    if (cycle.answered && !m_outage && m_period && m_period->address == cycle.address)
        from = m_period->from;
    else if (!cycle.answered && m_outage)
        from = m_outage->from;
    if (!from || *from > now)
        return {};
    return QDateTime::fromSecsSinceEpoch(*from);
}

// The last cycle that the file knows of: the last sighting of the address that holds, or the last
// failed cycle of an outage that lasts. None where only the daily logs gave the history.
std::optional<qint64> HistoryRecorder::lastRecordedActivity() const
{
    std::optional<qint64> last = m_period ? m_period->lastSeen : std::nullopt;
    if (m_outage && (!last || m_outage->lastFailed > *last))
        last = m_outage->lastFailed;
    return last;
}

void HistoryRecorder::sighting(HistoryTransaction& write, const QString& address, qint64 now, bool resumed)
{
    if (m_outage)
        endOutage(write, now);
    if (m_period && m_period->address == address) {
        m_period->lastSeen = std::max(m_period->lastSeen.value_or(m_period->from), now);
        m_heldBack = true;
        return;
    }
    if (m_period) {
        // After a restart or a sleep nobody saw when the address changed: its period ends where it
        // was last seen. One from the daily logs was never seen by a cycle; it held until now.
        const qint64 seenUntil = m_period->lastSeen.value_or(m_period->from);
        const qint64 end = resumed && m_period->lastSeen ? *m_period->lastSeen : now;
        write.run(u"UPDATE periods SET toTime = ?, lastSeen = ? WHERE id = ?"_s,
                  {std::max(end, seenUntil), orNull(m_period->lastSeen), m_period->id});
    }
    const qint64 id = write.insert(u"INSERT INTO periods (watcher, address, fromTime, lastSeen) VALUES (?, ?, ?, ?)"_s,
                                   {m_file->watcherId(), address, now, now});
    m_period = OpenPeriod{id, address, now, now};
}

void HistoryRecorder::failure(HistoryTransaction& write, qint64 now)
{
    if (m_outage) {
        m_outage->lastFailed = std::max(m_outage->lastFailed, now);
        m_heldBack = true;
        return;
    }
    const qint64 id = write.insert(u"INSERT INTO outages (watcher, fromTime, lastFailed) VALUES (?, ?, ?)"_s,
                                   {m_file->watcherId(), now, now});
    m_outage = OpenOutage{id, now, now};
}

void HistoryRecorder::endOutage(HistoryTransaction& write, qint64 at)
{
    write.run(u"UPDATE outages SET toTime = ?, lastFailed = ? WHERE id = ?"_s,
              {std::max(at, m_outage->from), m_outage->lastFailed, m_outage->id});
    m_outage.reset();
}

// The times of quiet cycles, held back until now, go with any write.
void HistoryRecorder::writeLastTimes(HistoryTransaction& write)
{
    if (!m_heldBack)
        return;
    if (m_period)
        write.run(u"UPDATE periods SET lastSeen = ? WHERE id = ?"_s, {orNull(m_period->lastSeen), m_period->id});
    if (m_outage)
        write.run(u"UPDATE outages SET lastFailed = ? WHERE id = ?"_s, {m_outage->lastFailed, m_outage->id});
    m_heldBack = false;
}

void HistoryRecorder::giveUp(const std::exception& error)
{
    m_log(u"E: Verlauf: "_s + QString::fromUtf8(error.what()));
    m_failed = true;
    m_file.reset();
}
