#pragma once

#include <optional>

// The program's own options, --help and --version. Read once the application object exists: it
// has taken Qt's own options (-platform and the like) out of the arguments by then. Returns the
// exit code when the program ends here: 0 after the help or the version, 2 after an unknown option
// or an argument the program does not take (a short error and a hint on standard error). Without
// options it returns nothing and the program starts as always.
std::optional<int> handleCommandLine();
