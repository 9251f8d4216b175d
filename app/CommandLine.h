#pragma once

#include "core/history/HistoryExport.h"
#include "core/settings/RunPlaces.h"

#include <QDate>

#include <optional>
#include <variant>

// --history: the history printed in that format, from that day on (an invalid date: all of it).
struct HistoryRequest {
    HistoryFormat format = HistoryFormat::Text;
    QDate since;
};

// What a start asks for: its places, its --config file (empty without one), whether it starts
// hidden in the tray (--tray), or whether it only prints the history (--history).
struct StartRequest {
    RunPlaces places;
    QString configFile;
    bool tray = false;
    std::optional<HistoryRequest> history;
};

// The program's own options: --config FILE, --tray, --history with --format and --since, --help and
// --version. Read once the application object exists: it has taken Qt's own options (-platform and
// the like) out of the arguments by then. Gives the exit code when the program ends here: 0 after
// the help or the version, 2 after an unknown option, an argument the program does not take, a
// --config file that does not exist, --format or --since without --history, an unknown format or
// a date that is none (a short error and a hint on standard error). Otherwise it gives the places this start
// reads and writes.
std::variant<int, StartRequest> handleCommandLine();
