#pragma once

#include <QDateTime>
#include <QMetaType>

// What the window learns of a query cycle once it has ended, to plan the next one.
struct CycleReport {
    // When the cycle asked its pages (the time "Letzte Abfrage:" shows); invalid when it ended
    // before that: the program was ending, or an error that nobody expected left it early.
    QDateTime queriedAt;
    // Whether one of the pages gave a usable answer.
    bool answered = false;
};

Q_DECLARE_METATYPE(CycleReport)
