#pragma once

#include <QString>
#include <QStringList>

// Starts a program and forgets it: returns as soon as the new process exists,
// never waits for it and never reads its output or exit status. The program
// shares the standard streams, environment and working directory of this tool
// and keeps running after the tool ends.
//
// `executable` is taken as one file name, exactly as written: first as a path
// (absolute or relative to the working directory), then appended to each PATH
// directory in order. It is also the program's argument zero.
//
// Throws std::runtime_error with "Executable not found: \"<executable>\"" or
// "Failed to Fork process".
void startProcess(const QString& executable, const QStringList& arguments);
