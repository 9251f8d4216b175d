#pragma once

#include <QDateTime>
#include <QString>

// How the watch stands, as the watcher keeps it once for every view: the main window's labels and
// answer field, the tray's icon and tooltip. The views format it into their texts.
struct WatchState {
    QDateTime lastQuery;  // when the last cycle asked its pages; invalid before the first
    QDateTime nextQuery;  // when the next cycle comes: an interval later, or sooner after a failure
    QString firstLine;    // the first line of the last accepted answer
    bool online = true;   // the last cycle got an answer, or none has asked yet
    // When the address that holds, or the lost line, was first seen; invalid before the first answer.
    // After a start that continues what the history held open, the time the history gives.
    QDateTime since;
};
