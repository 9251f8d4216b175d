#pragma once

#include "core/settings/RunPlaces.h"

#include <variant>

// What a start asks for: its places, its --config file (empty without one) and whether it starts
// hidden in the tray (--tray).
struct StartRequest {
    RunPlaces places;
    QString configFile;
    bool tray = false;
};

// The program's own options: --config FILE, --tray, --help and --version. Read once the application
// object exists: it has taken Qt's own options (-platform and the like) out of the arguments by
// then. Gives the exit code when the program ends here: 0 after the help or the version, 2 after
// an unknown option, an argument the program does not take or a --config file that does not
// exist (a short error and a hint on standard error). Otherwise it gives the places this start
// reads and writes.
std::variant<int, StartRequest> handleCommandLine();
