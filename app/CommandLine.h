#pragma once

#include "core/RunPlaces.h"

#include <variant>

// The program's own options: --config FILE, --help and --version. Read once the application
// object exists: it has taken Qt's own options (-platform and the like) out of the arguments by
// then. Gives the exit code when the program ends here: 0 after the help or the version, 2 after
// an unknown option, an argument the program does not take or a --config file that does not
// exist (a short error and a hint on standard error). Otherwise it gives the places this start
// reads and writes.
std::variant<int, RunPlaces> handleCommandLine();
