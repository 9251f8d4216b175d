#pragma once

#include <QDateTime>
#include <QString>

// What a query cycle leaves behind, as the watcher learns it when the cycle has ended: a copy, so
// that nobody reads the cycle's own state while its thread may change it.
struct CycleOutcome {
    // What the watcher plans the next cycle by.

    // When the cycle asked its pages (the time "Letzte Abfrage:" shows); invalid when it ended
    // before that: the program was ending, or an error that nobody expected left it early.
    QDateTime queriedAt;
    bool answered = false;  // one of the pages gave a usable answer
    bool disputed = false;  // a changed address was held back, since no two pages agreed
    // For the first cycle after a start that the history shows continuing what it held open (the
    // same address, or a line still down): since when that has held; else invalid.
    QDateTime heldSince;

    // What the cycle keeps for the next one, for tests to read: nobody else needs it.

    bool bOnline = true;          // the cycle got a usable answer, or the program was ending
    QString sAnswer;              // the full answer that stands
    bool databaseOpen = false;    // the connection of the last change stays open until the next cycle
    bool mqttClientKept = false;  // so does the MQTT client of the last change
};
