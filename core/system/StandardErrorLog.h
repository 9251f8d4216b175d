#pragma once

#include <QByteArray>
#include <QString>

// Where no window shows the event log (the offscreen platform, a service whose standard error goes
// to the journal), each entry is also written to standard error.

// The entry as one line: its line breaks written as the two characters \r and \n, so that a
// multi-line answer stays one journal line. No line end of its own.
QByteArray oneLineEntry(const QString& entry);

// Writes the entry as one line, LF-terminated, in a single write.
void writeEntryToStandardError(const QString& entry);
