#pragma once

#include "app/CommandLine.h"

// Whether the arguments ask for the history or name its options (--history, --format, --since):
// such a start prints and ends, and so must not need a display. Looked at before any application
// object exists.
bool asksForHistory(int argc, char* argv[]);

// Prints the history of the watcher these places and their INI file's address family make to
// standard output, without a lock, beside a running watcher. Reads the file and changes nothing:
// no file (none yet, or [Prog] History=0) prints empty lists. Gives the exit status: 0, or 1 with
// a line on standard error when the history or the INI file cannot be read.
int printHistory(const RunPlaces& places, const HistoryRequest& request);
