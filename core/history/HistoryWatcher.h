#pragma once

#include <QString>

// Whose records they are: two watchers that share a folder (and so a history file) keep apart by
// their INI file and the address family they watch.
struct HistoryWatcher {
    QString iniFile;
    int family = 4;
};
