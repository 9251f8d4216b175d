#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>

// "17.12.2026 04:02:13": a moment of the history as the user reads it, in local time.
QString historyTimeText(const QDateTime& time);

// The end of a span: its time, or "jetzt" while it lasts.
QString historyUntilText(const QDateTime& time);

// How long a span lasted, one still open until now. A clock that stepped back lasts no time.
std::chrono::seconds historyLasted(const QDateTime& from, const QDateTime& to, const QDateTime& now);

// The local times of many moments of the history. It asks the time zone once for each stretch
// between two changes of the local offset (summer time), where each QDateTime::toLocalTime() would
// ask the C library, which reads the zone file again: ten years of records print in a moment.
class LocalTimes {
public:
    LocalTimes();

    // The moment at the local offset of its time, which it prints with; invalid stays invalid.
    QDateTime local(const QDateTime& time);
    // As historyTimeText and historyUntilText.
    QString text(const QDateTime& time);
    QString untilText(const QDateTime& time);

private:
    QTimeZone m_zone;
    qint64 m_from = 1;   // the stretch, in ms since the epoch, in which m_offset holds
    qint64 m_until = 0;
    int m_offset = 0;
};
