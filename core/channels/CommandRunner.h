#pragma once

#include <QString>
#include <QStringList>

// The arguments of the [Run] command: `parameters` split into arguments, then
// every "$IP$" (case-sensitive) inside each argument replaced by `firstLine`.
QStringList commandArguments(const QString& parameters, const QString& firstLine);

// Starts `command` with commandArguments() and forgets it; does nothing when
// `command` is empty. Throws std::runtime_error when the start fails.
void runCommand(const QString& command, const QString& parameters, const QString& firstLine);
