#pragma once

#include <QString>
#include <QStringList>

// Splits a [Run] "Param" text into the arguments of the started program:
// arguments are separated by blanks (any character with a code of 0 to 32)
// or by one comma, double quotes group an argument and a doubled quote inside
// them stands for one quote.
QStringList splitArguments(const QString& parameters);
