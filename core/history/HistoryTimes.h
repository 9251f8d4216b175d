#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

// "17.12.2026 04:02:13": a moment of the history as the user reads it, in local time.
QString historyTimeText(const QDateTime& time);

// The end of a span: its time, or "jetzt" while it lasts.
QString historyUntilText(const QDateTime& time);

// How long a span lasted, one still open until now. A clock that stepped back lasts no time.
std::chrono::seconds historyLasted(const QDateTime& from, const QDateTime& to, const QDateTime& now);
